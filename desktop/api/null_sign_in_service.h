// The sign-in service of a program that has no user pool: every step fails with "no_pool".
#pragma once

#include "desktop/api/futures.h"
#include "desktop/api/sign_in_service.h"

namespace halvorune::desktop::api {

class NullSignInService final : public SignInService {
public:
    QFuture<Result<SignInStart>> start(const QString&) override { return refuse<SignInStart>(); }
    QFuture<Result<bool>> with_password(const QString&, const QString&) override { return refuse<bool>(); }
    QFuture<Result<SignInMethods>> with_code(const QString&, const QString&) override {
        return refuse<SignInMethods>();
    }
    QFuture<Result<bool>> send_new_code(const QString&) override { return refuse<bool>(); }
    QFuture<Result<bool>> send_password_code(const QString&) override { return refuse<bool>(); }
    QFuture<Result<bool>> set_password_with_code(const QString&, const QString&, const QString&,
                                                 PasswordCode) override {
        return refuse<bool>();
    }
    QFuture<Result<SignInMethods>> choose_password(const QString&) override {
        return refuse<SignInMethods>();
    }
    QFuture<Result<QString>> with_google(const QString&, bool) override { return refuse<QString>(); }
    void reopen_browser() override {}
    void cancel() override {}
    void abandon_code_sign_in() override {}
    QFuture<Result<bool>> change_password(const QString&, const QString&) override { return refuse<bool>(); }

private:
    template <typename T>
    static QFuture<Result<T>> refuse() {
        return ready_future<Result<T>>(ApiError{.code = "no_pool", .message = "This build can't sign in"});
    }
};

}  // namespace halvorune::desktop::api
