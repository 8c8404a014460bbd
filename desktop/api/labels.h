// What the user reads for a role and for a number of Viewers, on whichever screen.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>

#include "desktop/api/role.h"

namespace halvorune::desktop::api {

// Empty for no role.
QString role_label(std::optional<Role> role);

// "1 Viewer" or "12 Viewers".
QString viewer_count_text(std::size_t count);

}  // namespace halvorune::desktop::api
