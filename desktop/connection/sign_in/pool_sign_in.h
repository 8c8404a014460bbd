// The sign-in dialogue with the service and its user pool. Every way through it ends by handing tokens to
// the session. UI thread only.
#pragma once

#include "desktop/api/sign_in_service.h"
#include "desktop/connection/sign_in/google_sign_in.h"

namespace halvorune::desktop::api {

class HttpApiClient;
class LocalSession;
class UserPool;

struct SignInOptions {
    GoogleOptions google;
    std::chrono::milliseconds first_sign_out_retry = std::chrono::seconds(2);
};

class PoolSignIn final : public SignInService {
public:
    // `domain` may be null: there is then no signing in with Google.
    PoolSignIn(HttpApiClient& client, LocalSession& session, UserPool& pool, HostedDomain* domain,
               OpenInBrowser open_in_browser, const SignInOptions& options = {});

    QFuture<Result<SignInStart>> start(const QString& email) override;
    QFuture<Result<bool>> with_password(const QString& email, const QString& password) override;
    QFuture<Result<SignInMethods>> with_code(const QString& email, const QString& code) override;
    QFuture<Result<bool>> send_new_code(const QString& email) override;
    QFuture<Result<bool>> send_password_code(const QString& email) override;
    QFuture<Result<bool>> set_password_with_code(const QString& email, const QString& code,
                                                 const QString& password, PasswordCode kind) override;
    QFuture<Result<SignInMethods>> choose_password(const QString& password) override;
    QFuture<Result<QString>> with_google(const QString& email, bool for_invitation) override;
    void reopen_browser() override { google_.reopen_browser(); }
    void cancel() override { google_.cancel(); }
    void abandon_code_sign_in() override { code_sign_in_.reset(); }
    QFuture<Result<bool>> change_password(const QString& current, const QString& proposed) override;

private:
    using MethodsPromise = Promise<Result<SignInMethods>>;

    QFuture<ApiResult> post(const QString& path, const QString& email, QJsonObject body = {});
    QFuture<std::optional<ApiError>> adopt(const Tokens& tokens, const QString& email);
    void finish_code_sign_in(const Tokens& tokens, const QString& email, SignInMethods methods,
                             const MethodsPromise& promise);
    void sign_out_other_devices(const QString& user_id, int attempt = 1);

    HttpApiClient& client_;
    LocalSession& session_;
    UserPool& pool_;
    std::chrono::milliseconds first_sign_out_retry_;
    std::optional<Tokens> code_sign_in_;  // Of an account that must choose a password before it gets in.
    GoogleSignIn google_;
};

}  // namespace halvorune::desktop::api
