// A request to the API, and the rules that make one from an operation's name, parameters and body.
#pragma once

#include <QJsonObject>

#include "desktop/api/api_error.h"

namespace halvorune::desktop::api {

struct ApiRequest {
    QByteArray verb = "POST";
    QString path;  // Below the base URL, with its query, already percent-encoded.
    std::optional<QJsonObject> body;
    bool authenticated = false;  // The signed-in member's token may be sent.
    QString bearer;              // Sent in place of that token.
};

// Fails with "bad_call" when the arguments don't fit the operation.
Result<ApiRequest> make_request(const QString& operation, const QJsonObject& params, const QJsonObject& body);

}  // namespace halvorune::desktop::api
