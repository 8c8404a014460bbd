#include "stage/model/tokens.h"

#include <QJsonDocument>

#include "stage/model/texts.h"

namespace halvorune::stage {
namespace {

// Of a JSON Web Token's shape, for clients to read. The stage looks it up, so the signature is just a secret.
QString new_token(const User& user, const char* use, const QDateTime& expires_at) {
    const auto encode = [](const QJsonObject& object) {
        return base64_url(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    const QJsonObject claims{
        {"sub", user.id}, {"email", user.email}, {"token_use", use}, {"exp", expires_at.toSecsSinceEpoch()}};
    return encode({{"alg", "HS256"}, {"typ", "JWT"}}) + '.' + encode(claims) + '.' + random_secret();
}

}  // namespace

SignIn& begin_sign_in(Store& store, const Settings& settings, const User& user) {
    return store.sign_ins.add({.id = new_id("SGN"),
                               .user_id = user.id,
                               .refresh_token = random_secret(),
                               .expires_at = from_now(settings.sign_in_lifetime)});
}

QJsonObject renewed_tokens(Store& store, const Settings& settings, const SignIn& sign_in) {
    const User& user = store.users.at(sign_in.user_id);
    const QDateTime expires_at = from_now(settings.token_lifetime);
    const Bearer& bearer = store.bearers.add(
        {.id = new_token(user, "id", expires_at), .sign_in_id = sign_in.id, .expires_at = expires_at});
    const qint64 seconds = std::chrono::floor<std::chrono::seconds>(settings.token_lifetime).count();
    return {{"id_token", bearer.id},
            {"access_token", new_token(user, "access", expires_at)},
            {"expires_in", seconds}};
}

QJsonObject first_tokens(Store& store, const Settings& settings, const User& user) {
    const SignIn& sign_in = begin_sign_in(store, settings, user);
    QJsonObject tokens = renewed_tokens(store, settings, sign_in);
    tokens["refresh_token"] = sign_in.refresh_token;
    return tokens;
}

SignIn* sign_in_of(Store& store, const QString& bearer) {
    const Bearer* known = store.bearers.find(bearer);
    return known && now() < known->expires_at ? &store.sign_ins.at(known->sign_in_id) : nullptr;
}

QString end_reason(const SignIn& sign_in) {
    if (sign_in.end_reason.isEmpty() && now() >= sign_in.expires_at) return "expired";
    return sign_in.end_reason;
}

}  // namespace halvorune::stage
