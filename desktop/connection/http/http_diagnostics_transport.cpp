#include "desktop/connection/http/http_diagnostics_transport.h"

#include <QNetworkReply>

#include <memory>

#include "desktop/api/futures.h"
#include "desktop/connection/http/http.h"

namespace halvorune::desktop::api {
namespace {

constexpr int upload_timeout_ms = 300'000;
constexpr qsizetype most_refusal_bytes = 500;

// The storage has the whole dump once it answers with a success, even if the rest of its answer is lost.
ApiResult upload_result(QNetworkReply& reply, bool sent_away, const QByteArray& answer) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (sent_away) {
        return {.status = status,
                .error = ApiError{.status = status,
                                  .code = "upload_refused",
                                  .message = "The storage redirected the dump to another server"}};
    }
    if (status == http_status::no_answer)
        return {.error = ApiError{.code = "network", .message = reply.errorString()}};
    if (http_status::is_success(status)) return {.status = status};
    return {
        .status = status,
        .error = ApiError{.status = status, .code = "upload_refused", .message = QString::fromUtf8(answer)}};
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
    // The dump and its signed headers go to the storage that was named and to no other server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* const reply = storage_.put(request, dump);
    const auto sent_away = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, sent_away, origin = target.upload.url](const QUrl& to) {
                         if (same_origin(origin, origin.resolved(to))) {
                             emit reply->redirectAllowed();
                         } else {
                             *sent_away = true;
                             reply->abort();
                         }
                     });
    // Only the beginning of the storage's answer is kept; what follows is not waited for.
    const auto answer = std::make_shared<QByteArray>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, answer] {
        *answer += reply->read(most_refusal_bytes - answer->size());
        if (answer->size() == most_refusal_bytes) reply->abort();
    });
    const Promise<ApiResult> promise;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, sent_away, answer] {
        reply->deleteLater();
        if (reply->isOpen()) *answer += reply->read(most_refusal_bytes - answer->size());
        promise.resolve(upload_result(*reply, *sent_away, *answer));
    });
    return promise.future();
}

}  // namespace halvorune::desktop::api
