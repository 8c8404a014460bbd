// The steps of signing in, which the sign-in page drives. UI thread only.
#pragma once

#include <QFuture>
#include <QObject>

#include <cstdint>

#include "desktop/api/api_error.h"

namespace halvorune::desktop::api {

enum class SignInNext : std::uint8_t { password = 0, code = 1, new_code = 2, google = 3 };

struct SignInStart {
    SignInNext next = SignInNext::password;
    bool code_sent = false;          // With `code`: one has just been e-mailed.
    bool too_many_attempts = false;  // With `new_code`: wrong guesses used up the last one.

    bool operator==(const SignInStart&) const = default;
};

struct SignInMethods {
    bool password = false;
    bool google = false;

    bool operator==(const SignInMethods&) const = default;
};

// Why a password is set with an e-mailed code. A reset also signs the member's other devices out.
enum class PasswordCode : std::uint8_t { reset = 0, first_password = 1 };

class SignInService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Asks how this address signs in. The error "no_account" has the address as its message.
    virtual QFuture<Result<SignInStart>> start(const QString& email) = 0;

    virtual QFuture<Result<bool>> with_password(const QString& email, const QString& password) = 0;

    // An account that has no method yet isn't signed in until `choose_password` has given it one.
    virtual QFuture<Result<SignInMethods>> with_code(const QString& email, const QString& code) = 0;
    virtual QFuture<Result<bool>> send_new_code(const QString& email) = 0;

    virtual QFuture<Result<bool>> send_password_code(const QString& email) = 0;
    virtual QFuture<Result<bool>> set_password_with_code(const QString& email, const QString& code,
                                                         const QString& password, PasswordCode kind) = 0;
    virtual QFuture<Result<SignInMethods>> choose_password(const QString& password) = 0;

    // Signs in through the system's browser and gives the Google account's address. With `for_invitation`
    // that must be `email`, or the error is "wrong_google".
    virtual QFuture<Result<QString>> with_google(const QString& email, bool for_invitation) = 0;
    virtual void reopen_browser() = 0;

    // Ends the pending Google sign-in with the error "cancelled".
    virtual void cancel() = 0;

    // Forgets a code sign-in that waits for `choose_password`.
    virtual void abandon_code_sign_in() = 0;

    // Also signs the member's other devices out.
    virtual QFuture<Result<bool>> change_password(const QString& current, const QString& proposed) = 0;
};

}  // namespace halvorune::desktop::api
