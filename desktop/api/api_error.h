// What a call to the service gives, and which of its failures are worth another try.
#pragma once

#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

#include "base/result.h"

namespace halvorune::desktop::api {

namespace http_status {
inline constexpr int no_answer = 0;  // Also a call that was refused before it was sent.
inline constexpr int ok = 200;
inline constexpr int first_client_error = 400;
inline constexpr int unauthorised = 401;
inline constexpr int forbidden = 403;
inline constexpr int not_found = 404;
inline constexpr int request_timeout = 408;
inline constexpr int conflict = 409;
inline constexpr int too_many_requests = 429;
inline constexpr int first_server_error = 500;
inline constexpr int unavailable = 503;

constexpr bool is_success(int status) {
    return status >= 200 && status <= 299;
}
}  // namespace http_status

struct ApiError {
    int status = http_status::no_answer;
    QString code;     // A snake_case word, for programs.
    QString message;  // For people.
    QString request_id;
    QString reason;
    int retry_after_seconds = 0;

    bool operator==(const ApiError&) const = default;
};

struct ApiResult {
    int status = http_status::no_answer;
    QJsonValue value;  // After a failure, the service's error document.
    std::optional<ApiError> error;
};

template <typename T, typename E = ApiError>
using Result = halvorune::Result<T, E>;

// The error for an answer that succeeded but doesn't hold the record that was asked for.
ApiError bad_response(const ApiResult& result, const QString& type_name);

// "Busy" is a server error or a request to slow down.
enum class RetryKind : std::uint8_t {
    network_or_busy = 0,            // Leaves out calls that were refused before they were sent.
    no_answer_or_server_error = 1,  // Leaves out requests to slow down.
    no_answer_or_busy = 2,
};

bool is_retryable(RetryKind kind, const ApiError& error);

}  // namespace halvorune::desktop::api
