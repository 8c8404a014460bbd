// The retry rule of work that goes on with nobody there to press "Try again".
#pragma once

#include "desktop/api/api_error.h"

namespace halvorune::desktop::api {

// A refused token counts too, because the session renews it meanwhile.
inline bool is_passing_failure(const ApiError& error) {
    return is_retryable(RetryKind::no_answer_or_busy, error) || error.status == http_status::unauthorised ||
           error.status == http_status::request_timeout;
}

}  // namespace halvorune::desktop::api
