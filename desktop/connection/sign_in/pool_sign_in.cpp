#include "desktop/connection/sign_in/pool_sign_in.h"

#include "desktop/api/formats.h"
#include "desktop/api/operations.h"
#include "desktop/api/typed_result.h"
#include "desktop/connection/http/http_api_client.h"
#include "desktop/connection/session/local_session.h"
#include "desktop/connection/sign_in/user_pool.h"
#include "desktop/core/log_categories.h"

namespace halvorune::desktop::api {
namespace {

constexpr int most_sign_out_attempts = 6;

Result<SignInStart> read_start(const ApiResult& answer, const QString& email) {
    if (answer.error) {
        ApiError error = *answer.error;
        if (error.code == "no_account") error.message = email;
        return error;
    }
    const QString next = answer.value["next"].toString();
    if (next == "password") return SignInStart{.next = SignInNext::password};
    if (next == "google") return SignInStart{.next = SignInNext::google};
    if (next == "code") {
        return SignInStart{.next = SignInNext::code, .code_sent = answer.value["code_sent"].toBool()};
    }
    if (next == "new_code") {
        return SignInStart{.next = SignInNext::new_code,
                           .too_many_attempts = answer.value["reason"] == "too_many_attempts"};
    }
    return ApiError{
        .status = answer.status, .code = "bad_response", .message = QString("next is %1").arg(next)};
}

SignInMethods read_methods(const ApiResult& answer) {
    const QJsonValue methods = answer.value["methods"];
    return {.password = methods["password"].toBool(), .google = methods["google"].toBool()};
}

template <typename T>
Result<T> unless_failed(const std::optional<ApiError>& error, T value) {
    if (error) return *error;
    return value;
}

}  // namespace

PoolSignIn::PoolSignIn(HttpApiClient& client, LocalSession& session, UserPool& pool, HostedDomain* domain,
                       OpenInBrowser open_in_browser, const SignInOptions& options)
    : client_(client),
      session_(session),
      pool_(pool),
      first_sign_out_retry_(options.first_sign_out_retry),
      google_(domain, std::move(open_in_browser), std::bind_front(&PoolSignIn::adopt, this), options.google) {
}

QFuture<Result<SignInStart>> PoolSignIn::start(const QString& email) {
    return transform(post("/sign-in/start", email),
                     [email](const ApiResult& answer) { return read_start(answer, normalise_email(email)); });
}

QFuture<Result<bool>> PoolSignIn::with_password(const QString& email, const QString& password) {
    abandon_code_sign_in();
    return transform(session_.sign_in(email, password),
                     [](const std::optional<ApiError>& error) { return unless_failed(error, true); });
}

QFuture<Result<SignInMethods>> PoolSignIn::with_code(const QString& email, const QString& code) {
    abandon_code_sign_in();
    const MethodsPromise promise;
    while_alive(this, post("/sign-in/code", email, {{"code", code}}), [=, this](const ApiResult& answer) {
        const Result<Tokens> tokens = tokens_in(answer, "No token");
        if (!tokens) return promise.resolve(tokens.error());

        const SignInMethods methods = read_methods(answer);
        if (methods.password || methods.google) {
            return finish_code_sign_in(*tokens, normalise_email(email), methods, promise);
        }
        code_sign_in_ = *tokens;
        promise.resolve(methods);
    });
    return promise.future();
}

QFuture<Result<bool>> PoolSignIn::send_new_code(const QString& email) {
    return transform(post("/sign-in/new-code", email), [](const ApiResult& answer) {
        return unless_failed(answer.error, answer.value["sent"].toBool());
    });
}

QFuture<Result<bool>> PoolSignIn::send_password_code(const QString& email) {
    return succeeded(post("/sign-in/password-code", email));
}

QFuture<Result<bool>> PoolSignIn::set_password_with_code(const QString& email, const QString& code,
                                                         const QString& password, PasswordCode kind) {
    abandon_code_sign_in();
    const Promise<Result<bool>> promise;
    const auto on_signed_in = [=, this](const std::optional<ApiError>& error) {
        if (!error && kind == PasswordCode::reset) sign_out_other_devices(session_.user_id());
        promise.resolve(unless_failed(error, true));
    };
    while_alive(this, post("/sign-in/password-with-code", email, {{"code", code}, {"password", password}}),
                [=, this](const ApiResult& answer) {
                    if (answer.error) return promise.resolve(*answer.error);
                    while_alive(this, session_.sign_in(email, password), on_signed_in);
                });
    return promise.future();
}

QFuture<Result<SignInMethods>> PoolSignIn::choose_password(const QString& password) {
    if (!code_sign_in_) {
        return ready_future<Result<SignInMethods>>(ApiError{
            .status = http_status::forbidden, .code = "forbidden", .message = "Not signed in by a code"});
    }
    const Tokens tokens = *code_sign_in_;
    const QJsonObject body{{"password", password}};
    const MethodsPromise promise;
    while_alive(this, client_.send({.path = "/sign-in/password", .body = body, .bearer = tokens.id_token}),
                [=, this](const ApiResult& answer) {
                    if (answer.error) return promise.resolve(*answer.error);
                    abandon_code_sign_in();
                    finish_code_sign_in(tokens, email_of(tokens.id_token), read_methods(answer), promise);
                });
    return promise.future();
}

QFuture<Result<QString>> PoolSignIn::with_google(const QString& email, bool for_invitation) {
    const Promise<Result<QString>> promise;
    while_alive(this, google_.start(email, for_invitation), [this, promise](const Result<QString>& result) {
        if (result) abandon_code_sign_in();
        promise.resolve(result);
    });
    return promise.future();
}

QFuture<Result<bool>> PoolSignIn::change_password(const QString& current, const QString& proposed) {
    if (!session_.is_signed_in()) {
        return ready_future<Result<bool>>(ApiError{
            .status = http_status::unauthorised, .code = "unauthenticated", .message = "Not signed in"});
    }
    const Promise<Result<bool>> promise;
    while_alive(this, pool_.change_password(session_.pool_access_token(), current, proposed),
                [this, promise, user_id = session_.user_id()](const Result<bool>& changed) {
                    if (changed) sign_out_other_devices(user_id);
                    promise.resolve(changed);
                });
    return promise.future();
}

QFuture<ApiResult> PoolSignIn::post(const QString& path, const QString& email, QJsonObject body) {
    body["email"] = normalise_email(email);
    return client_.send({.path = path, .body = body});
}

QFuture<std::optional<ApiError>> PoolSignIn::adopt(const Tokens& tokens, const QString& email) {
    return transform(session_.adopt(tokens), [email](std::optional<ApiError> error) {
        if (error && error->code == "no_account") {
            error = ApiError{.status = http_status::forbidden, .code = "no_account", .message = email};
        }
        return error;
    });
}

void PoolSignIn::finish_code_sign_in(const Tokens& tokens, const QString& email, SignInMethods methods,
                                     const MethodsPromise& promise) {
    while_alive(this, adopt(tokens, email), [promise, methods](const std::optional<ApiError>& error) {
        promise.resolve(unless_failed(error, methods));
    });
}

// The password has already changed, so a failure here is only logged.
void PoolSignIn::sign_out_other_devices(const QString& user_id, int attempt) {
    if (!session_.is_signed_in() || session_.user_id() != user_id) return;

    while_alive(this, sign_out_other_sessions(client_), [=, this](const Result<bool>& result) {
        if (result) return;
        const QByteArray code = result.error().code.toUtf8();
        if (attempt == most_sign_out_attempts || !is_retryable(RetryKind::network_or_busy, result.error())) {
            qCWarning(log_sign_in, "couldn't sign out the other devices: %s", code.constData());
            return;
        }
        qCInfo(log_sign_in, "can't sign out the other devices yet (%s); trying again", code.constData());
        QTimer::singleShot(first_sign_out_retry_ * (1 << (attempt - 1)), this,
                           [=, this] { sign_out_other_devices(user_id, attempt + 1); });
    });
}

}  // namespace halvorune::desktop::api
