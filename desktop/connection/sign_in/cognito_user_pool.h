// A user pool in AWS Cognito, reached through the Cognito Identity Provider API.
#pragma once

#include <QUrl>

#include "desktop/connection/http/http_client.h"
#include "desktop/connection/sign_in/user_pool.h"

namespace halvorune::desktop::api {

// Empty when the text isn't a region's name, which could send passwords to another host.
QUrl cognito_endpoint(const QString& region);

class CognitoUserPool final : public UserPool {
public:
    CognitoUserPool(QUrl endpoint, QString client_id);

    // Challenges, such as a second factor, aren't answered: they fail with "bad_response".
    QFuture<Result<Tokens>> sign_in(const QString& email, const QString& password) override;
    QFuture<Result<bool>> change_password(const QString& access_token, const QString& previous,
                                          const QString& proposed) override;

private:
    QFuture<ApiResult> call(const QByteArray& action, const QJsonObject& body);

    QUrl endpoint_;
    QString client_id_;
    HttpClient http_;
};

}  // namespace halvorune::desktop::api
