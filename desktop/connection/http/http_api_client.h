// The service's API over HTTP. Each call is one request: retrying is the caller's business. The futures of
// requests still in flight are cancelled with the client. UI thread only.
#pragma once

#include <QUrl>

#include <cstdint>

#include "desktop/api/api_client.h"
#include "desktop/connection/http/api_request.h"
#include "desktop/connection/http/http.h"
#include "desktop/connection/http/http_client.h"

namespace halvorune::desktop::api {

class HttpApiClient final : public QObject, public ApiClient {
    Q_OBJECT

public:
    HttpApiClient(QUrl base_url, QString version, QObject* parent = nullptr);

    QFuture<ApiResult> call(const QString& operation, const QJsonObject& params,
                            const QJsonObject& body) override;
    bool is_idle() const override { return in_flight_ == 0; }

    // For the endpoints that aren't named operations.
    QFuture<ApiResult> send(const ApiRequest& request);

    // An empty token after one, as at sign-out, also forgets the cookies that the service set.
    void set_token(const QString& token);
    void set_device_id(const QString& device_id) { device_id_ = device_id; }
    void set_limits(AnswerLimits limits) { limits_ = limits; }

    const QString& version() const { return version_; }

signals:
    // The service refused the token that the client still holds. Follows the request's own continuation.
    void unauthorised(const halvorune::desktop::api::ApiError& error);

private:
    HttpRequest with_headers(const ApiRequest& request, const QString& bearer) const;

    QUrl base_url_;
    QString version_;
    QString token_;
    std::uint64_t token_generation_ = 0;  // Tells tokens apart even when their texts are the same.
    QString device_id_;
    int in_flight_ = 0;
    AnswerLimits limits_;
    HttpClient http_;
};

}  // namespace halvorune::desktop::api
