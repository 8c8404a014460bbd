#include "desktop/connection/sign_in/local_user_pool.h"

#include "desktop/api/typed_result.h"
#include "desktop/connection/http/http_api_client.h"

namespace halvorune::desktop::api {

QFuture<Result<Tokens>> LocalUserPool::sign_in(const QString& email, const QString& password) {
    const QJsonObject body{{"email", email}, {"password", password}};
    return transform(client_.send({.path = "/_local/sign-in", .body = body}), [](ApiResult answer) {
        if (answer.status == http_status::unauthorised) answer.error->code = "wrong_password";
        return tokens_in(answer, "No token");
    });
}

QFuture<Result<bool>> LocalUserPool::change_password(const QString& /*access_token*/, const QString& previous,
                                                     const QString& proposed) {
    const QJsonObject body{{"previous_password", previous}, {"proposed_password", proposed}};
    return succeeded(client_.send({.path = "/_local/change-password", .body = body, .authenticated = true}));
}

}  // namespace halvorune::desktop::api
