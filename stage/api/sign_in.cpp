// The user pool and the sign-in dialogue: passwords and e-mailed codes.
#include "stage/api/operations.h"
#include "stage/model/texts.h"
#include "stage/model/tokens.h"

namespace halvorune::stage {
namespace {

using Purpose = EmailedCode::Purpose;

constexpr int min_password_length = 10;
constexpr int code_digits = 6;
// The fifth wrong guess locks the code: guesses one to four answer code_invalid, and the fifth
// already answers code_locked.
constexpr int max_wrong_guesses = 5;

// Gives the store's own record, so what callers change through the reference changes the account
// itself. An unknown address ends the request here with a 404.
User& account(const Call& call) {
    User* user = call.store.find_user(call.email());
    if (!user) throw Refusal{status::not_found, "no_account", "No Halvorune account for " + call.email()};
    return *user;
}

QJsonObject methods_of(const User& user) {
    return {{"password", !user.password.isEmpty()}, {"google", user.uses_google}};
}

// Throws before anything is stored, so a caller that assigns the result leaves the old password in
// place when the new one is too short.
QString strong_password(const Call& call, const QString& key) {
    QString password = call.text(key);
    if (password.size() < min_password_length) {
        throw Refusal{status::bad_request, "weak_password",
                      QString("Use at least %1 characters").arg(min_password_length)};
    }
    return password;
}

bool locked(const EmailedCode& code) {
    return code.wrong_guesses >= max_wrong_guesses;
}

bool expired(const EmailedCode& code) {
    return now() >= code.expires_at;
}

// Subtracts the time since the last sending from the required wait and rounds what is left up to
// whole seconds. With a wait of 30 s and a code sent 12.4 s ago, 17.6 s are left and the client is
// told 18; rounding down would let it retry too early and be refused again.
void check_resend_wait(const EmailedCode& last, const Settings& settings) {
    const auto left = settings.code_resend_wait - std::chrono::milliseconds(last.sent_at.msecsTo(now()));
    const qint64 seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
    if (seconds <= 0) return;
    throw Refusal{status::too_many_requests,
                  "rate_limited",
                  "A code was just sent",
                  {{"retry_after_seconds", seconds}}};
}

// A user has room for one code, so a new one takes the place of whatever was there, even one for
// the other purpose. The wait holds back only the replacement of a code that could still be used
// for this purpose; a locked or expired one can be replaced at once.
void send_code(Service& service, User& user, Purpose purpose) {
    QStringList replaced;
    if (user.code) {
        const bool usable = user.code->purpose == purpose && !locked(*user.code) && !expired(*user.code);
        if (usable) check_resend_wait(*user.code, service.settings);
        // The list grows with each replacement, so use_code can recognise the digits of any
        // earlier code in the chain, not just the last. It must be copied out before user.code is
        // overwritten below.
        replaced = user.code->replaced + QStringList{user.code->digits};
    }
    user.code = EmailedCode{.purpose = purpose,
                            .digits = random_digits(code_digits),
                            .replaced = replaced,
                            .sent_at = now(),
                            .expires_at = from_now(service.settings.code_lifetime)};
    service.send_email(user.email, user.code->digits);
}

// Returns normally only when the digits are right, and throws otherwise. The lock and the expiry
// are checked before the digits, so even the right code fails once it is locked or out of date.
void use_code(User& user, Purpose purpose, const QString& digits) {
    const Refusal invalid{status::bad_request, "code_invalid", "That code isn't right"};
    const Refusal too_many{status::bad_request, "code_locked", "Too many wrong codes"};
    if (!user.code || user.code->purpose != purpose) throw invalid;

    EmailedCode& code = *user.code;
    if (locked(code)) throw too_many;
    if (expired(code)) throw Refusal{status::bad_request, "code_expired", "That code has expired"};
    // Clearing the code makes it good for one use. It also ends the life of what the reference
    // above names, so nothing may touch that after this.
    if (digits == code.digits) return user.code.reset();
    // Digits from an earlier e-mail get their own answer and don't count as a wrong guess. The
    // current code is compared first, so digits that happen to repeat an older code still work.
    if (code.replaced.contains(digits)) {
        throw Refusal{status::bad_request, "code_replaced", "A newer code was sent"};
    }
    // Counted before the lock is tested, so the guess that reaches the limit is itself told that
    // the code is locked.
    ++code.wrong_guesses;
    throw locked(code) ? too_many : invalid;
}

}  // namespace

HttpResponse sign_in_with_password(const Call& call) {
    const User* user = call.store.find_user(call.email());
    if (user && user->password.isEmpty() && user->uses_google) {
        throw Refusal{status::unauthorised, "unauthenticated", "This account uses Google"};
    }
    // An unknown address and a wrong password get the same answer. The test for an empty stored
    // password must stay: a body without "password" reads as an empty string, which would equal
    // it.
    if (!user || user->password.isEmpty() || user->password != call.body["password"].toString()) {
        throw Refusal{status::unauthorised, "unauthenticated", "Wrong email or password"};
    }
    return json_response(first_tokens(call.store, call.service.settings, *user));
}

HttpResponse change_password(const Call& call) {
    // Not 401, which would tell the client that its token is bad.
    if (call.text("previous_password") != call.user->password) {
        throw Refusal{status::bad_request, "wrong_password", "Wrong password"};
    }
    call.user->password = strong_password(call, "proposed_password");
    return {.status = status::no_content};
}

// Tells the client which step comes next: a password wins over Google, and an e-mailed code is for
// accounts with neither. Asking again doesn't send a second code while one for signing in exists.
HttpResponse start_sign_in(const Call& call) {
    User& user = account(call);
    if (!user.password.isEmpty()) return json_response({{"next", "password"}});
    if (user.uses_google) return json_response({{"next", "google"}});

    // A locked or expired sign-in code counts as existing too. It is not replaced here; the answer
    // is new_code, and send_new_code does the sending.
    const bool sends = !user.code || user.code->purpose != Purpose::sign_in;
    if (sends) send_code(call.service, user, Purpose::sign_in);
    // user.code is set by now, either from before or by send_code. A code that is both locked and
    // expired is reported as too_many_attempts.
    if (locked(*user.code)) return json_response({{"next", "new_code"}, {"reason", "too_many_attempts"}});
    if (expired(*user.code)) return json_response({{"next", "new_code"}, {"reason", "expired"}});
    return json_response({{"next", "code"}, {"code_sent", sends}});
}

HttpResponse sign_in_with_code(const Call& call) {
    User& user = account(call);
    use_code(user, Purpose::sign_in, call.text("code"));
    QJsonObject answer = first_tokens(call.store, call.service.settings, user);
    answer["methods"] = methods_of(user);
    return json_response(answer);
}

HttpResponse send_new_code(const Call& call) {
    send_code(call.service, account(call), Purpose::sign_in);
    return json_response({{"sent", true}});
}

HttpResponse send_password_code(const Call& call) {
    send_code(call.service, account(call), Purpose::password);
    return json_response({{"sent", true}});
}

HttpResponse set_password_with_code(const Call& call) {
    User& user = account(call);
    const QString password = strong_password(call, "password");  // first, so that a weak one costs no code
    use_code(user, Purpose::password, call.text("code"));
    user.password = password;
    return json_response({{"methods", methods_of(user)}});
}

// Needs no previous password, and so is refused once there is one; from then on change_password,
// which asks for it, is the way.
HttpResponse choose_password(const Call& call) {
    if (!call.user->password.isEmpty()) throw Refusal::forbidden("This account has a password already");
    call.user->password = strong_password(call, "password");
    return json_response({{"methods", methods_of(*call.user)}});
}

}  // namespace halvorune::stage
