// One HTTP exchange as plain values.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "stage/controls.h"

namespace halvorune::stage {

namespace status {
inline constexpr int ok = 200;
inline constexpr int created = 201;
inline constexpr int accepted = 202;
inline constexpr int no_content = 204;
inline constexpr int found = 302;
inline constexpr int bad_request = 400;
inline constexpr int unauthorised = 401;
inline constexpr int forbidden = 403;
inline constexpr int not_found = 404;
inline constexpr int conflict = 409;
inline constexpr int too_large = 413;
inline constexpr int unprocessable = 422;
inline constexpr int too_many_requests = 429;
inline constexpr int server_error = 500;
}  // namespace status

struct HttpRequest {
    QString method;
    QUrl url;
    QHash<QString, QString> headers;  // by lower-case name
    QByteArray body;
};

struct HttpResponse {
    int status = status::ok;
    QByteArray content_type;
    QByteArray body;
    QUrl location;
    Fault::Delivery delivery = Fault::Delivery::whole;
};

inline HttpResponse json_response(const QJsonObject& object, int status = status::ok) {
    return {.status = status,
            .content_type = "application/json",
            .body = QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

}  // namespace halvorune::stage
