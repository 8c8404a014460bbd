// Which failed uploads of diagnostics and crash reports are tried again, and after how long.
#pragma once

#include "desktop/api/passing_failure.h"
#include "desktop/core/timing.h"

namespace halvorune::desktop::services {

// A refused token is no verdict on the upload: the next try has a new one, or goes anonymously.
inline bool upload_failure_retryable(const api::ApiError& error) {
    return api::is_passing_failure(error);
}

// The back-off's next wait, unless the service asks for a longer one.
inline std::chrono::milliseconds next_retry_wait(Backoff& backoff, const api::ApiError& error) {
    return std::max<std::chrono::milliseconds>(backoff.next(),
                                               std::chrono::seconds(error.retry_after_seconds));
}

}  // namespace halvorune::desktop::services
