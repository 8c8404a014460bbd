#include "desktop/api/api_error.h"

namespace halvorune::desktop::api {

ApiError bad_response(const ApiResult& result, const QString& type_name) {
    return {.status = result.status,
            .code = "bad_response",
            .message = QString("The answer isn't a %1").arg(type_name)};
}

bool is_retryable(RetryKind kind, const ApiError& error) {
    const bool no_answer = error.status == http_status::no_answer;
    const bool server_error = error.status >= http_status::first_server_error;
    const bool busy = server_error || error.status == http_status::too_many_requests;
    switch (kind) {
        case RetryKind::network_or_busy: return error.code == "network" || busy;
        case RetryKind::no_answer_or_server_error: return no_answer || server_error;
        case RetryKind::no_answer_or_busy: return no_answer || busy;
    }
    return false;
}

}  // namespace halvorune::desktop::api
