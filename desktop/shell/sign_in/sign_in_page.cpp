/*
 * Runs the sign-in card as a set of steps of which one is visible, and turns what the panels
 * submit into service requests. Answers come back through answer_for(), which picks out the stale
 * ones by a serial number, and the handlers choose the next step or place an error. The subject,
 * an address and the purpose of the code, is carried between steps and handed to each panel as it
 * opens. Showing a step clears errors, so a handler changes the step first and reports the error
 * afterwards. A completed sign-in is not acted on here: the page stays as it is until its owner
 * reacts.
 */
#include "desktop/shell/sign_in/sign_in_page.h"

#include <QEvent>
#include <QScrollArea>
#include <QTimer>

#include "desktop/api/futures.h"
#include "desktop/kit/icons/logo.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/panel.h"
#include "desktop/shell/account/password_fields.h"
#include "desktop/shell/account/sign_in_cap.h"
#include "desktop/shell/sign_in/sign_in_texts.h"

namespace halvorune::desktop::shell {

using api::ApiError;
using api::Result;

SignInPage::SignInPage(api::SignInService& service, QWidget* parent) : QWidget(parent), service_(service) {
    setObjectName("sign_in");
    message_->setObjectName("sign_in_message");
    message_->setAccessibleName("Sign-in error");
    lay_out();
    connect_panels();
    // Last, because until now no panel has been hidden; this leaves the e-mail step alone on the
    // card.
    show_step(email_);
}

void SignInPage::start_over(const QString& email) {
    // Makes answers still on their way stale. pending_ is left alone, since those requests count
    // themselves down when they end.
    ++serial_;
    service_.abandon_code_sign_in();
    subject_ = {.email = email};
    kept_code_.clear();
    prefill_email(subject_.email);
    for (SignInPanel* panel : panels()) {
        // The e-mail panel is spared because it has just been given the address.
        if (panel != email_) panel->clear_fields();
    }
    show_step(email_);
}

void SignInPage::set_busy(bool busy) {
    busy_ = busy;
    // Takes effect on the current step at once; show_step() applies the same state to later ones.
    update_controls();
}

void SignInPage::show_refusal(Account::SignInError error) {
    // Comes first because it clears errors, and would otherwise wipe the one set below.
    show_step(email_);
    if (error == Account::SignInError::unreachable) {
        message_->show_message(unreachable_text, kit::MessageTone::danger);
    } else {
        email_->show_error("No access for this email.");
    }
}

void SignInPage::show_session_ended(Account::Ended why, const QString& email) {
    // Runs for every reason, so the address is filled in even when no notice follows. It also puts
    // the address into the subject, where the notice's button finds it.
    start_over(email);
    if (why != Account::Ended::signed_out_elsewhere) return;
    sign_in_again_->set_notice(
        "Your password was changed",
        QString("The password for %1 was changed, so you were signed out here.").arg(email));
    show_step(sign_in_again_);
}

void SignInPage::show_cap_notice(const QString& email, const QDateTime& ends) {
    start_over(email);
    // arg() with two texts fills both markers in one pass, so a "%2" inside the address would not
    // be taken for the date's place.
    sign_in_again_->set_notice("Sign in again",
                               QString("Your sign-in for %1 ends on %2. Sign in again to carry on.")
                                   .arg(email, cap_date_text(ends)));
    show_step(sign_in_again_);
}

// Layout, wiring, hiding and error clearing all go through this list, so a new step must be added
// here and the array size raised.
std::array<SignInPanel*, 9> SignInPage::panels() const {
    return {email_,        google_wait_,  password_,    code_,         next_method_,
            new_password_, code_expired_, google_only_, sign_in_again_};
}

void SignInPage::lay_out() {
    auto* card = kit::named("sign_in_card", new kit::Panel(kit::PanelKind::feature));
    card->setFixedWidth(460);
    card->add(new kit::Wordmark(kit::WordmarkSize::large), 0, Qt::AlignLeft);
    for (SignInPanel* panel : panels()) card->add(panel);
    card->add(message_);

    auto* row = kit::hbox(0);
    row->addStretch(1);
    row->addWidget(card);
    row->addStretch(1);
    auto* centred = new QWidget;
    auto* column = kit::vbox(0, centred, {24, 24, 24, 24});
    column->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    // A screen too short for the card scrolls it, rather than the window growing past the screen.
    scroll_ = kit::named("sign_in_scroll", new QScrollArea);
    kit::scroll_vertically(scroll_, centred);
    // The filters go in once scroll_ is set, because eventFilter() dereferences it for whatever
    // event arrives.
    scroll_->viewport()->installEventFilter(this);
    message_->installEventFilter(this);
    auto* backdrop = new kit::Backdrop;
    kit::vbox(0, backdrop)->addWidget(scroll_);
    kit::vbox(0, this)->addWidget(backdrop);
}

bool SignInPage::eventFilter(QObject* watched, QEvent* event) {
    const bool view_resized = watched == scroll_->viewport() && event->type() == QEvent::Resize;
    const bool message_shown = watched == message_ && event->type() == QEvent::Show;
    if (view_resized || message_shown) keep_action_in_view();
    // The events are only observed; passing them on lets the viewport and the message handle them
    // as usual.
    return QWidget::eventFilter(watched, event);
}

// Where the card is taller than the window, the wordmark and the heading scroll away before the panel's
// action does, and before a message under it. Once the card has been laid out anew.
void SignInPage::keep_action_in_view() {
    // A zero timer fires once control is back in the event loop, and not at all if the page is
    // gone by then. step_ is read at that point, so several calls in a row settle on the latest
    // panel.
    QTimer::singleShot(0, this, [this] {
        constexpr int margin = 24;
        scroll_->ensureWidgetVisible(step_->kept_in_view(), 0, margin);
        // Scrolled to second, so the message wins where it and the action do not both fit.
        if (message_->isVisibleTo(this)) scroll_->ensureWidgetVisible(message_, 0, margin);
    });
}

void SignInPage::connect_panels() {
    // One request at a time. Buttons are disabled meanwhile, but Return still reaches a field.
    const auto when_idle = [this](auto* panel, auto signal, auto action) {
        connect(panel, signal, this, [this, action] {
            // Checked when the signal arrives, not when it is connected. A submission during a
            // request is dropped, not queued.
            if (is_idle()) std::invoke(action, this);
        });
    };
    for (SignInPanel* panel : panels()) {
        connect(panel, &SignInPanel::edited, this, &SignInPage::clear_errors);
        // Deliberately open during a request: starting over makes the pending answer stale, so the
        // member can always go back.
        connect(panel, &SignInPanel::back_requested, this, [this] { start_over(subject_.email); });
        when_idle(panel, &SignInPanel::google_requested, &SignInPage::start_google);
    }
    when_idle(email_, &SignInPanel::submitted, &SignInPage::submit_email);
    when_idle(password_, &SignInPanel::submitted, &SignInPage::submit_password);
    when_idle(code_, &SignInPanel::submitted, &SignInPage::submit_code);
    when_idle(new_password_, &SignInPanel::submitted, &SignInPage::submit_new_password);

    // These connections have no idle check of their own and rely on the buttons being off while a
    // request runs.
    connect(password_, &PasswordPanel::forgotten, this, [this] { send_code(CodeFor::reset_password); });
    connect(code_, &CodePanel::resend_requested, this, [this] { send_code(subject_.code_for); });
    connect(code_expired_, &SignInPanel::submitted, this, [this] { send_code(CodeFor::sign_in); });
    connect(google_only_, &SignInPanel::submitted, this, [this] { send_code(CodeFor::set_password); });
    connect(google_wait_, &GoogleWaitPanel::reopen_requested, this, [this] { service_.reopen_browser(); });
    connect(google_wait_, &GoogleWaitPanel::cancelled, this, &SignInPage::cancel_google);
    connect(next_method_, &NextMethodPanel::password_chosen, this, [this] {
        // By now the code has been accepted. This purpose makes submit_new_password() choose the
        // request that needs no code.
        subject_.code_for = CodeFor::sign_in;
        show_step(new_password_);
    });
}

void SignInPage::show_step(SignInPanel* panel) {
    step_ = panel;
    for (SignInPanel* other : panels()) {
        // The others are hidden before the new one is shown, so the card never has to make room
        // for two steps.
        if (other != panel) other->hide();
    }
    panel->show();
    // Showing the code step again leaves a running countdown alone; leaving it, even for Google,
    // ends the wait, and the link is offered on return.
    if (panel != code_) code_->stop_countdown();
    clear_errors();
    update_controls();
    // After clear_errors() and update_controls(), so the panel opens without old errors and with
    // the right waiting state.
    panel->open(subject_);
    keep_action_in_view();
}

void SignInPage::show_code_step(CodeFor purpose) {
    subject_.code_for = purpose;
    show_step(code_);
}

void SignInPage::show_code_expired(bool locked) {
    code_expired_->set_locked(locked);
    show_step(code_expired_);
}

void SignInPage::show_error(const ApiError& error) {
    message_->show_message(message_for(error), kit::MessageTone::danger);
}

void SignInPage::clear_errors() {
    for (SignInPanel* panel : panels()) panel->clear_errors();
    message_->clear();
}

void SignInPage::update_controls() {
    // Waiting for the account outranks waiting for an answer. Panels other than the current one
    // are told nothing is pending, so none keeps a stale busy state.
    const Waiting waiting = busy_ ? Waiting::account : pending_ > 0 ? Waiting::answer : Waiting::nothing;
    for (SignInPanel* panel : panels()) panel->set_waiting(panel == step_ ? waiting : Waiting::nothing);
}

template <typename T, typename Handler>
void SignInPage::answer_for(QFuture<Result<T>> request, Handler handler) {
    // Counted rather than flagged, because a request made stale may still be running when the next
    // one starts.
    ++pending_;
    update_controls();
    // The serial is copied when the request is made. If it was 4 and start_over() has made it 5,
    // the answer still lowers pending_ and frees the controls, but its handler does not run. The
    // handler comes last, so it already sees the request as finished.
    api::while_alive(this, std::move(request), [this, serial = serial_, handler](const Result<T>& answer) {
        --pending_;
        update_controls();
        if (serial == serial_) handler(answer);
    });
}

void SignInPage::submit_email() {
    if (const QString problem = email_->problem(); !problem.isEmpty()) return email_->show_error(problem);
    // Stored before asking, because the steps that may follow take the address from the subject.
    subject_.email = email_->address();
    answer_for(service_.start(subject_.email), [this](const Result<api::SignInStart>& answer) {
        if (!answer) {
            const ApiError& error = answer.error();
            // An unknown account concerns the address and is shown at the panel; other failures go
            // to the message under the card.
            return error.code == "no_account" ? email_->show_error(message_for(error)) : show_error(error);
        }
        switch (answer->next) {
            case api::SignInNext::password: return show_step(password_);
            case api::SignInNext::new_code: return show_code_expired(answer->too_many_attempts);
            case api::SignInNext::google: return show_step(google_only_);
            case api::SignInNext::code:
                show_code_step(CodeFor::sign_in);
                // When no code was sent just now there is no countdown, so a new one can be asked
                // for at once.
                if (answer->code_sent) code_->show_code_sent();
        }
    });
}

void SignInPage::start_google() {
    // Text that is not an address does not block Google here; the request goes out with an empty
    // address instead. From other steps the known address is kept.
    if (step_ == email_) subject_.email = email_->problem().isEmpty() ? email_->address() : QString();
    // This and before_google_ must be read before show_step() replaces step_.
    const bool for_invitation = step_ == code_ || step_ == next_method_;
    before_google_ = step_;
    show_step(google_wait_);
    // Raised before the request so that it carries the new number; raised afterwards, it would
    // make this request's own answer stale.
    ++serial_;
    answer_for(service_.with_google(subject_.email, for_invitation), [this](const Result<QString>& answer) {
        if (!answer) on_google_failed(answer.error());
    });
}

void SignInPage::on_google_failed(const ApiError& error) {
    if (error.code == "wrong_google") {
        // The wrong Google account leads to the code step, whichever step Google was started from.
        show_code_step(CodeFor::sign_in);
        code_->show_error(message_for(error));
    } else if (error.code == "no_account") {
        start_over(subject_.email);
        email_->show_error(message_for(error));
    } else {
        show_step(before_google_);
        // A cancelled attempt goes back without an error, since nothing went wrong.
        if (error.code != "cancelled") show_error(error);
    }
}

void SignInPage::cancel_google() {
    // Raised before cancelling, so that the answer to the cancelled request cannot change the step
    // a second time.
    ++serial_;
    service_.cancel();
    show_step(before_google_);
}

void SignInPage::submit_password() {
    // Return can submit an empty field even though the button is off.
    if (!password_->is_complete()) return;
    answer_for(service_.with_password(subject_.email, password_->password()),
               [this](const Result<bool>& answer) {
                   if (answer) return;
                   const ApiError& error = answer.error();
                   // One error code covers a mistyped password and an account that uses Google,
                   // and the message tells them apart. This test must therefore come before the
                   // general one.
                   if (error.code == "wrong_password" && error.message.contains("uses Google")) {
                       show_step(google_only_);
                   } else if (error.code == "wrong_password" || error.code == "unauthenticated") {
                       password_->show_error(message_for(error));
                   } else {
                       show_error(error);
                   }
               });
}

void SignInPage::send_code(CodeFor purpose) {
    const bool invitation = purpose == CodeFor::sign_in;
    // Invitation codes and password codes come from different requests, but both answer alike and
    // share the handler below.
    auto request =
        invitation ? service_.send_new_code(subject_.email) : service_.send_password_code(subject_.email);
    answer_for(std::move(request), [this, purpose, invitation](const Result<bool>& answer) {
        if (answer) {
            // A new invitation code asked for from the code panel leaves what was typed there.
            if (!invitation || step_ != code_) show_code_step(purpose);
            return code_->show_code_sent();
        }
        const ApiError& error = answer.error();
        // For a password code, being asked to wait is an ordinary error and the step stays. Only
        // an invitation goes on to the code step.
        if (!invitation || error.code != "rate_limited") return show_error(error);
        // A code went out a moment ago, and that one will do.
        if (step_ == code_) {
            show_error(error);
        } else {
            show_code_step(purpose);
        }
        // With 40 seconds left to wait, asking from the expired step opens the code step without
        // an error and withholds the link for 40 seconds.
        code_->hold_resend(error.retry_after_seconds);
    });
}

void SignInPage::submit_code() {
    if (!code_->is_complete()) return;
    if (subject_.code_for != CodeFor::sign_in) {
        // A password code is not checked yet. It is kept and sent along with the new password, so
        // a wrong one is noticed only then.
        kept_code_ = code_->code();
        return show_step(new_password_);
    }
    answer_for(service_.with_code(subject_.email, code_->code()),
               [this](const Result<api::SignInMethods>& answer) {
                   if (answer) {
                       // Only an account with neither method is asked to choose one. With either,
                       // the page has nothing more to do.
                       if (!answer->password && !answer->google) show_step(next_method_);
                       return;
                   }
                   const ApiError& error = answer.error();
                   if (error.code == "code_expired" || error.code == "code_locked") {
                       // Both cases need a new code; the flag only picks the heading.
                       show_code_expired(error.code == "code_locked");
                   } else if (error.code == "code_invalid" || error.code == "code_replaced") {
                       code_->show_error(message_for(error));
                   } else {
                       show_error(error);
                   }
               });
}

void SignInPage::submit_new_password() {
    const std::optional<QString> password = new_password_->checked_password();
    if (!password) return;
    // A generic lambda, so that one handler serves both requests below whatever their result
    // types.
    const auto on_answer = [this](const auto& answer) {
        if (!answer) on_new_password_error(answer.error());
    };
    // The invitation code was already used in submit_code(), so only the password is sent.
    if (subject_.code_for == CodeFor::sign_in)
        return answer_for(service_.choose_password(*password), on_answer);

    // The sign-in purpose has returned above, so anything but a reset is a first password.
    const auto kind = subject_.code_for == CodeFor::reset_password ? api::PasswordCode::reset
                                                                   : api::PasswordCode::first_password;
    answer_for(service_.set_password_with_code(subject_.email, kept_code_, *password, kind), on_answer);
}

void SignInPage::on_new_password_error(const ApiError& error) {
    if (error.code == "weak_password") {
        new_password_->show_error(weak_password_text(error));
    } else if (error.code == "code_invalid" || error.code == "code_expired" || error.code == "code_locked") {
        // This is where a refused password code surfaces. The code step opens empty with its
        // purpose unchanged, so asking for another code there sends the same kind.
        show_step(code_);
        code_->show_error(message_for(error));
    } else {
        show_error(error);
    }
}

}  // namespace halvorune::desktop::shell
