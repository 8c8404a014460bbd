#include "desktop/connection/sign_in/cognito_user_pool.h"

#include <QHash>
#include <QRegularExpression>

#include "desktop/api/formats.h"
#include "desktop/api/futures.h"
#include "desktop/api/typed_result.h"
#include "desktop/connection/http/http.h"

namespace halvorune::desktop::api {
namespace {

// `type` is an exception's name, perhaps after a namespace and "#".
QString error_code(const QString& type) {
    static const QHash<QString, QString> codes{
        {"NotAuthorizedException", "wrong_password"},
        {"UserNotFoundException", "wrong_password"},
        {"CodeMismatchException", "code_invalid"},
        {"ExpiredCodeException", "code_expired"},
        {"InvalidPasswordException", "weak_password"},
        {"LimitExceededException", "rate_limited"},
        {"TooManyRequestsException", "rate_limited"},
        {"TooManyFailedAttemptsException", "rate_limited"},
        {"", "cognito_error"},
    };
    const QString name = type.section('#', -1);
    return codes.value(name, name);
}

ApiResult read_result(const Result<HttpAnswer>& answer) {
    if (!answer) return {.error = answer.error()};
    const QJsonObject json = answer->json();
    ApiResult result{.status = answer->status, .value = json};
    if (!answer->succeeded()) {
        result.error = ApiError{.status = answer->status,
                                .code = error_code(json["__type"].toString()),
                                .message = text_or(json["message"], json["Message"].toString())};
    }
    return result;
}

Result<Tokens> read_authentication(const ApiResult& answer) {
    const QJsonValue issued = answer.value["AuthenticationResult"];
    const QJsonObject tokens{{"id_token", issued["IdToken"].toString()},
                             {"access_token", issued["AccessToken"].toString()},
                             {"refresh_token", issued["RefreshToken"].toString()},
                             {"expires_in", issued["ExpiresIn"]}};
    const QString challenge = answer.value["ChallengeName"].toString();
    return tokens_in({.status = answer.status, .value = tokens, .error = answer.error},
                     challenge.isEmpty() ? "No tokens" : QString("Challenge %1").arg(challenge));
}

}  // namespace

QUrl cognito_endpoint(const QString& region) {
    static const QRegularExpression region_name(QRegularExpression::anchoredPattern("[A-Za-z0-9-]+"));
    if (!region_name.match(region).hasMatch()) return {};
    return {QString("https://cognito-idp.%1.amazonaws.com/").arg(region)};
}

CognitoUserPool::CognitoUserPool(QUrl endpoint, QString client_id)
    : endpoint_(std::move(endpoint)), client_id_(std::move(client_id)) {}

QFuture<Result<Tokens>> CognitoUserPool::sign_in(const QString& email, const QString& password) {
    const QJsonObject credentials{
        {"USERNAME", email}, {"PREFERRED_CHALLENGE", "PASSWORD"}, {"PASSWORD", password}};
    const QJsonObject body{
        {"AuthFlow", "USER_AUTH"}, {"ClientId", client_id_}, {"AuthParameters", credentials}};
    return transform(call("InitiateAuth", body), read_authentication);
}

QFuture<Result<bool>> CognitoUserPool::change_password(const QString& access_token, const QString& previous,
                                                       const QString& proposed) {
    const QJsonObject body{
        {"AccessToken", access_token}, {"PreviousPassword", previous}, {"ProposedPassword", proposed}};
    return succeeded(call("ChangePassword", body));
}

QFuture<ApiResult> CognitoUserPool::call(const QByteArray& action, const QJsonObject& body) {
    // A region that names no endpoint sends the password nowhere, and is no network trouble either.
    if (endpoint_.isEmpty()) {
        return ready_future(
            ApiResult{.error = ApiError{.code = "no_pool",
                                        .message = "The launch configuration's user pool region is wrong"}});
    }
    HttpRequest request{.verb = "POST",
                        .url = endpoint_,
                        .headers = {{"Content-Type", "application/x-amz-json-1.1"},
                                    {"X-Amz-Target", "AWSCognitoIdentityProviderService." + action}},
                        .body = compact_json(body)};
    return transform(http_.send(std::move(request)), read_result);
}

}  // namespace halvorune::desktop::api
