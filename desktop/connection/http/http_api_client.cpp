#include "desktop/connection/http/http_api_client.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "desktop/api/formats.h"
#include "desktop/connection/http/http.h"
#include "desktop/core/log_categories.h"

namespace halvorune::desktop::api {
namespace {

ApiResult failed(const ApiError& error, const QJsonValue& document = {}) {
    return {.status = error.status, .value = document, .error = error};
}

ApiResult read_refusal(const HttpAnswer& answer) {
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    const QJsonObject json = document.object();
    return failed({.status = answer.status,
                   .code = text_or(json["code"], QString("http_%1").arg(answer.status)),
                   .message = text_or(json["detail"], json["title"].toString()),
                   .request_id = text_or(json["request_id"], answer.request_id),
                   .reason = json["reason"].toString(),
                   .retry_after_seconds = json["retry_after_seconds"].toInt()},
                  document.isObject() ? QJsonValue(json) : QJsonValue());
}

ApiResult read_success(const HttpAnswer& answer) {
    if (answer.body.trimmed().isEmpty()) return {.status = answer.status};

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError) {
        return failed({.status = answer.status,
                       .code = "bad_response",
                       .message = QString("The response isn't JSON: %1").arg(error.errorString())});
    }
    return {.status = answer.status,
            .value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object())};
}

ApiResult read_result(const Result<HttpAnswer>& answer) {
    if (!answer) return failed(answer.error());
    return answer->succeeded() ? read_success(*answer) : read_refusal(*answer);
}

void log_outcome(const QByteArray& verb, const QUrl& url, const ApiResult& result) {
    if (result.error) {
        qCInfo(log_api, "%s %s: %d %s (request %s)", verb.constData(), qUtf8Printable(url.path()),
               result.status, qUtf8Printable(result.error->code), qUtf8Printable(result.error->request_id));
    } else {
        qCDebug(log_api, "%s %s: %d", verb.constData(), qUtf8Printable(url.path()), result.status);
    }
}

}  // namespace

HttpApiClient::HttpApiClient(QUrl base_url, QString version, QObject* parent)
    : QObject(parent), base_url_(std::move(base_url)), version_(std::move(version)) {}

QFuture<ApiResult> HttpApiClient::call(const QString& operation, const QJsonObject& params,
                                       const QJsonObject& body) {
    const Result<ApiRequest> request = make_request(operation, params, body);
    return request ? send(*request) : ready_future(failed(request.error()));
}

QFuture<ApiResult> HttpApiClient::send(const ApiRequest& request) {
    const bool with_held_token = request.authenticated && request.bearer.isEmpty() && !token_.isEmpty();
    HttpRequest http_request = with_headers(request, with_held_token ? token_ : request.bearer);
    const QUrl url = http_request.url;
    ++in_flight_;
    const Promise<ApiResult> promise;
    QFuture<Result<HttpAnswer>> answer = http_.send(std::move(http_request), limits_);
    // Its taker has let it go: so does the request, wherever it is on its way.
    when_cancelled(this, promise.future(), [this, answer]() mutable {
        if (answer.isFinished()) return;
        answer.cancel();
        --in_flight_;
    });
    while_alive(
        this, answer,
        [=, this, verb = request.verb, sent_with = token_generation_](const Result<HttpAnswer>& answer) {
            --in_flight_;
            const ApiResult result = read_result(answer);
            log_outcome(verb, url, result);

            // The continuation may replace the token, or destroy this client.
            const QPointer<HttpApiClient> alive(this);
            promise.resolve(result);
            if (alive && result.status == http_status::unauthorised && with_held_token &&
                sent_with == token_generation_) {
                emit unauthorised(*result.error);
            }
        });
    return promise.future();
}

void HttpApiClient::set_token(const QString& token) {
    // The member is gone: what the service set for them goes too.
    if (token.isEmpty() && !token_.isEmpty()) http_.clear_cookies();
    token_ = token;
    ++token_generation_;
}

HttpRequest HttpApiClient::with_headers(const ApiRequest& request, const QString& bearer) const {
    HttpRequest http_request{
        .verb = request.verb,
        .url = url_below(base_url_, request.path),
        .headers = {{"Accept", "application/json"}, {"X-Halvorune-Client", client_header(version_)}}};
    if (!device_id_.isEmpty()) http_request.headers.emplace_back("X-Halvorune-Device", device_id_.toUtf8());
    if (!bearer.isEmpty()) http_request.headers.emplace_back("Authorization", "Bearer " + bearer.toUtf8());
    if (request.body) {
        http_request.headers.emplace_back("Content-Type", "application/json");
        http_request.body = compact_json(*request.body);
    }
    return http_request;
}

}  // namespace halvorune::desktop::api
