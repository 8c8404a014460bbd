// The door to the service's API: named operations, JSON in and JSON out. UI thread only.
#pragma once

#include <QJsonObject>

#include "desktop/api/api_error.h"
#include "desktop/api/futures.h"

namespace halvorune::desktop::api {

class ApiClient {
public:
    virtual ~ApiClient() = default;

    // `params` fills the operation's path and query. Never blocks; a failure is in the result, and the
    // future of a call that can't be sent has already finished.
    virtual QFuture<ApiResult> call(const QString& operation, const QJsonObject& params,
                                    const QJsonObject& body) = 0;

    // True while no request is in flight.
    virtual bool is_idle() const = 0;
};

// Calls the operation and gives its ApiResult to `answer`, unless `context` has been destroyed by then.
template <typename Answer>
void call_api(ApiClient& client, QObject* context, const QString& operation, const QJsonObject& params,
              const QJsonObject& body, Answer answer) {
    while_alive(context, client.call(operation, params, body), std::move(answer));
}

template <typename Answer>
void call_api(ApiClient& client, QObject* context, const QString& operation, const QJsonObject& params,
              Answer answer) {
    call_api(client, context, operation, params, QJsonObject{}, std::move(answer));
}

}  // namespace halvorune::desktop::api
