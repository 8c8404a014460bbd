#include "desktop/connection/http/http_diagnostics_transport.h"

#include "desktop/connection/http/http.h"

namespace halvorune::desktop::api {
namespace {

constexpr int upload_timeout_ms = 300'000;
constexpr qsizetype most_refusal_bytes = 500;

ApiResult upload_result(const Result<HttpAnswer>& answer) {
    if (!answer) return {.error = answer.error()};
    if (answer->succeeded()) return {.status = answer->status};
    return {.status = answer->status,
            .error = ApiError{.status = answer->status,
                              .code = "upload_refused",
                              .message = QString::fromUtf8(answer->body.left(most_refusal_bytes))}};
}

}  // namespace

QFuture<ApiResult> HttpDiagnosticsTransport::submit_diagnostics(bool signed_in, const QJsonObject& body) {
    return signed_in ? client_.call("submit_diagnostics", {}, body)
                     : client_.send({.path = "/diagnostics/anonymous", .body = body});
}

QFuture<ApiResult> HttpDiagnosticsTransport::create_crash_report(bool signed_in, const QJsonObject& body) {
    return signed_in ? client_.call("create_crash_report", {}, body)
                     : client_.send({.path = "/diagnostics/anonymous/crash-reports", .body = body});
}

QFuture<ApiResult> HttpDiagnosticsTransport::upload(const CrashDumpUpload& target, const QByteArray& dump) {
    QNetworkRequest request(target.upload.url);
    for (const auto& [name, value] : target.upload.headers) request.setRawHeader(name, value);
    request.setTransferTimeout(upload_timeout_ms);
    return transform(await_answer(storage_.put(request, dump)), upload_result);
}

}  // namespace halvorune::desktop::api
