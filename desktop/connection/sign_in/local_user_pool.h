// The user pool that a local stage of the service has built in.
#pragma once

#include "desktop/connection/sign_in/user_pool.h"

namespace halvorune::desktop::api {

class HttpApiClient;

class LocalUserPool final : public UserPool {
public:
    explicit LocalUserPool(HttpApiClient& client) : client_(client) {}

    QFuture<Result<Tokens>> sign_in(const QString& email, const QString& password) override;

    // The client's own bearer says whose password it is, so the access token isn't needed.
    QFuture<Result<bool>> change_password(const QString& access_token, const QString& previous,
                                          const QString& proposed) override;

private:
    HttpApiClient& client_;
};

}  // namespace halvorune::desktop::api
