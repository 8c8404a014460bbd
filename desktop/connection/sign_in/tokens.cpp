#include "desktop/connection/sign_in/tokens.h"

#include <QJsonDocument>

#include "desktop/api/formats.h"
#include "desktop/connection/http/http.h"

namespace halvorune::desktop::api {
namespace {

constexpr int default_lifetime_s = 3600;

}  // namespace

std::optional<Tokens> read_tokens(const QJsonObject& json, const QDateTime& now) {
    const QString id_token = text_or(json["id_token"], json["token"].toString());
    if (id_token.isEmpty()) return std::nullopt;

    const QString expiry = json["expires_at"].toString();
    return Tokens{.id_token = id_token,
                  .access_token = json["access_token"].toString(),
                  .refresh_token = json["refresh_token"].toString(),
                  .expires_at = expiry.isEmpty() ? now.addSecs(json["expires_in"].toInt(default_lifetime_s))
                                                 : parse_time(expiry)};
}

Result<Tokens> tokens_in(const ApiResult& answer, const QString& complaint) {
    if (answer.error) return *answer.error;
    const auto tokens = read_tokens(answer.value.toObject(), QDateTime::currentDateTimeUtc());
    if (!tokens) return ApiError{.status = answer.status, .code = "bad_response", .message = complaint};
    return *tokens;
}

QString email_of(const QString& id_token) {
    const QStringList parts = id_token.split('.');  // Header, claims, signature.
    if (parts.size() != 3) return {};
    const QByteArray claims = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    return QJsonDocument::fromJson(claims)["email"].toString().toLower();
}

}  // namespace halvorune::desktop::api
