// A member's credentials, which every way of signing in ends with.
#pragma once

#include <QDateTime>
#include <QJsonObject>

#include <optional>

#include "desktop/api/api_error.h"

namespace halvorune::desktop::api {

struct Tokens {
    QString id_token;       // The bearer that the API accepts; never empty.
    QString access_token;   // The user pool's own, for changing the password.
    QString refresh_token;  // Empty when the sign-in can't be renewed.
    QDateTime expires_at;
};

std::optional<Tokens> read_tokens(const QJsonObject& json, const QDateTime& now);

// The answer's own error, else its tokens, else "bad_response" with `complaint` as the message.
Result<Tokens> tokens_in(const ApiResult& answer, const QString& complaint);

// The address that an ID token claims, in lower case; empty when it has none. The signature isn't checked:
// the API does that.
QString email_of(const QString& id_token);

}  // namespace halvorune::desktop::api
