// Where passwords are checked and changed. UI thread only.
#pragma once

#include <QFuture>

#include "desktop/connection/sign_in/tokens.h"

namespace halvorune::desktop::api {

class UserPool {
public:
    virtual ~UserPool() = default;

    // An unknown address is "wrong_password" too.
    virtual QFuture<Result<Tokens>> sign_in(const QString& email, const QString& password) = 0;

    virtual QFuture<Result<bool>> change_password(const QString& access_token, const QString& previous,
                                                  const QString& proposed) = 0;
};

}  // namespace halvorune::desktop::api
