// How the sign-in page words the service's refusals.
#pragma once

#include "desktop/api/api_error.h"

namespace halvorune::desktop::shell {

inline constexpr char unreachable_text[] = "Can't reach Halvorune. Check your internet connection.";

QString message_for(const api::ApiError& error);

// "1:00", "0:54".
QString countdown_text(int seconds);

}  // namespace halvorune::desktop::shell
