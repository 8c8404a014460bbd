#include "desktop/shell/sign_in/sign_in_texts.h"

#include "desktop/kit/forms/error_text.h"
#include "desktop/shell/account/password_fields.h"

namespace halvorune::desktop::shell {

QString message_for(const api::ApiError& error) {
    const auto& [code, message] = std::tie(error.code, error.message);
    // In these two the service's message is the address.
    if (code == "no_account") return QString("No Halvorune account for %1.").arg(message);
    if (code == "wrong_google")
        return QString("This invitation is for %1. Use that Google account, or the code we emailed.")
            .arg(message);

    if (code == "wrong_password")
        return message.isEmpty() || message.startsWith("Wrong") ? wrong_password_text : message + '.';
    if (code == "weak_password") return short_password_text();
    if (code == "code_invalid") return "That code isn't right.";
    if (code == "code_replaced") return "This code has been replaced. Check for a newer email.";
    if (code == "code_expired") return "That code has expired. Send yourself a new one.";
    if (code == "code_locked") return "Too many wrong codes. Send yourself a new one.";
    if (code == "google_failed") return "Google sign-in didn't finish. Try again.";
    if (code == "no_pool") return "This copy of Halvorune can't sign in.";
    if (code == "rate_limited") {
        if (error.retry_after_seconds < 1) return too_many_tries_text;
        return QString("A code was just sent. Try again in %1.")
            .arg(countdown_text(error.retry_after_seconds));
    }
    if (is_retryable(api::RetryKind::no_answer_or_server_error, error)) return unreachable_text;
    return kit::error_text(error);
}

QString countdown_text(int seconds) {
    return QString::asprintf("%d:%02d", seconds / 60, seconds % 60);
}

}  // namespace halvorune::desktop::shell
