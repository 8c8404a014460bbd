#include "desktop/connection/sign_in/hosted_domain.h"

#include "desktop/api/futures.h"

namespace halvorune::desktop::api {
namespace {

Result<Tokens> read_token_answer(const Result<HttpAnswer>& answer) {
    if (!answer) return answer.error();
    const QJsonObject json = answer->json();
    if (answer->succeeded()) return tokens_in({.status = answer->status, .value = json}, "No ID token");
    return ApiError{.status = answer->status,
                    .code = text_or(json["error"], QString("http_%1").arg(answer->status)),
                    .message = json["error_description"].toString()};
}

}  // namespace

HostedDomain::HostedDomain(QUrl base_url, QString client_id)
    : base_url_(std::move(base_url)), client_id_(std::move(client_id)) {}

QUrl HostedDomain::authorize_url(const QString& redirect_uri, const QString& challenge, const QString& state,
                                 const QString& login_hint) const {
    FormItems query{{"response_type", "code"},         {"client_id", client_id_},
                    {"redirect_uri", redirect_uri},    {"scope", "openid email profile"},
                    {"identity_provider", "Google"},   {"code_challenge", challenge},
                    {"code_challenge_method", "S256"}, {"state", state}};
    if (!login_hint.isEmpty()) query.emplace_back("login_hint", login_hint);
    return url_below(base_url_, "/oauth2/authorize?" + encode_form(query));
}

QFuture<Result<Tokens>> HostedDomain::exchange_code(const QString& code, const QString& verifier,
                                                    const QString& redirect_uri) {
    return request_tokens({{"grant_type", "authorization_code"},
                           {"client_id", client_id_},
                           {"code", code},
                           {"code_verifier", verifier},
                           {"redirect_uri", redirect_uri}});
}

QFuture<Result<Tokens>> HostedDomain::refresh(const QString& refresh_token) {
    return request_tokens(
        {{"grant_type", "refresh_token"}, {"client_id", client_id_}, {"refresh_token", refresh_token}});
}

QFuture<Result<Tokens>> HostedDomain::request_tokens(const FormItems& form) {
    HttpRequest request{
        .verb = "POST",
        .url = url_below(base_url_, "/oauth2/token"),
        .headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}},
        .body = encode_form(form)};
    return transform(http_.send(std::move(request), limits_), read_token_answer);
}

}  // namespace halvorune::desktop::api
