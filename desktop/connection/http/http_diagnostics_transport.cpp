#include "desktop/connection/http/http_diagnostics_transport.h"

#include <algorithm>
#include <limits>

#include "desktop/api/futures.h"
#include "desktop/connection/http/http.h"

namespace halvorune::desktop::api {
namespace {

constexpr int upload_timeout_ms = 300'000;
// The slowest uplink over which a dump must still get through: the largest (32 MiB) then takes 2 h 20 min.
constexpr qint64 slowest_uplink_bits_per_second = 32'000;
constexpr qsizetype most_refusal_bytes = 500;

// The storage has the whole dump once it answers with a success, even if the rest of its answer is lost.
ApiResult upload_result(const Result<HttpAnswer>& answer) {
    if (!answer) return {.status = answer.error().status, .error = answer.error()};
    const int status = answer->status;
    if (!answer->redirected_to.isEmpty()) {
        return {.status = status,
                .error = ApiError{.status = status,
                                  .code = "upload_refused",
                                  .message = "The storage redirected the dump to another server"}};
    }
    if (answer->succeeded()) return {.status = status};
    return {.status = status,
            .error = ApiError{
                .status = status, .code = "upload_refused", .message = QString::fromUtf8(answer->body)}};
}

}  // namespace

std::chrono::milliseconds HttpDiagnosticsTransport::upload_deadline(qint64 dump_bytes) {
    // What the slowest uplink needs for the dump, and time for the storage to answer; a storage that
    // drips its answer for ever ends here too.
    const qint64 sending_ms = std::max<qint64>(0, dump_bytes) * 8 * 1000 / slowest_uplink_bits_per_second;
    return std::chrono::milliseconds(
        std::min<qint64>(sending_ms + upload_timeout_ms, std::numeric_limits<int>::max()));
}

QFuture<ApiResult> HttpDiagnosticsTransport::submit_diagnostics(bool signed_in, const QJsonObject& body) {
    return signed_in ? client_.call("submit_diagnostics", {}, body)
                     : client_.send({.path = "/diagnostics/anonymous", .body = body});
}

QFuture<ApiResult> HttpDiagnosticsTransport::create_crash_report(bool signed_in, const QJsonObject& body) {
    return signed_in ? client_.call("create_crash_report", {}, body)
                     : client_.send({.path = "/diagnostics/anonymous/crash-reports", .body = body});
}

QFuture<ApiResult> HttpDiagnosticsTransport::upload(const CrashDumpUpload& target, const QByteArray& dump) {
    HttpRequest request{.verb = "PUT", .url = target.upload.url, .body = dump};
    for (const auto& [name, value] : target.upload.headers) request.headers.emplace_back(name, value);
    // Only the beginning of the storage's answer is kept; what follows is not waited for. A dump can take
    // long on a slow uplink.
    const AnswerLimits limits{.most_body_bytes = most_refusal_bytes,
                              .deadline_ms = static_cast<int>(upload_deadline(dump.size()).count()),
                              .transfer_timeout_ms = upload_timeout_ms,
                              .partial_body = true};
    return transform(storage_.send(std::move(request), limits), upload_result);
}

}  // namespace halvorune::desktop::api
