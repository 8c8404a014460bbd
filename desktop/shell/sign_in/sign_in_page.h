// The card on which a member signs in: it takes each panel's answer to the service and shows the panel that
// follows. It never sees a success; the account changes, and the window leaves the page. UI thread only.
#pragma once

#include <array>

#include "desktop/api/sign_in_service.h"
#include "desktop/kit/messages/inline_message.h"
#include "desktop/shell/account/account.h"
#include "desktop/shell/sign_in/code_panel.h"
#include "desktop/shell/sign_in/panels.h"

class QScrollArea;

namespace halvorune::desktop::shell {

class SignInPage : public QWidget {
public:
    explicit SignInPage(api::SignInService& service, QWidget* parent = nullptr);

    // Back to the first panel, with this address. Answers that are still on their way will be ignored.
    void start_over(const QString& email);
    void prefill_email(const QString& email) { email_->set_text(email); }
    // The account is signing in by itself.
    void set_busy(bool busy);

    void show_refusal(Account::SignInError error);
    void show_session_ended(Account::Ended why, const QString& email);
    void show_cap_notice(const QString& email, const QDateTime& ends);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<SignInPanel*, 9> panels() const;
    void lay_out();
    void connect_panels();

    void show_step(SignInPanel* panel);
    void keep_action_in_view();
    void show_code_step(CodeFor purpose);
    void show_code_expired(bool locked);
    void show_error(const api::ApiError& error);
    void clear_errors();
    void update_controls();
    bool is_idle() const { return !busy_ && pending_ == 0; }

    template <typename T, typename Handler>
    void answer_for(QFuture<api::Result<T>> request, Handler handler);

    void submit_email();
    void start_google();
    void on_google_failed(const api::ApiError& error);
    void cancel_google();
    void submit_password();
    void send_code(CodeFor purpose);
    void submit_code();
    void submit_new_password();
    void on_new_password_error(const api::ApiError& error);

    api::SignInService& service_;
    EmailPanel* email_ = new EmailPanel;
    GoogleWaitPanel* google_wait_ = new GoogleWaitPanel;
    PasswordPanel* password_ = new PasswordPanel;
    CodePanel* code_ = new CodePanel;
    NextMethodPanel* next_method_ = new NextMethodPanel;
    NewPasswordPanel* new_password_ = new NewPasswordPanel;
    CodeExpiredPanel* code_expired_ = new CodeExpiredPanel;
    GoogleOnlyPanel* google_only_ = new GoogleOnlyPanel;
    SignInAgainPanel* sign_in_again_ = new SignInAgainPanel;
    kit::InlineMessage* message_ = new kit::InlineMessage;
    QScrollArea* scroll_ = nullptr;

    SignInPanel* step_ = email_;
    SignInPanel* before_google_ = email_;
    SignInSubject subject_;
    QString kept_code_;        // The service judges it together with the new password.
    std::int64_t serial_ = 0;  // Rises whenever a dialogue is left.
    int pending_ = 0;
    bool busy_ = false;
};

}  // namespace halvorune::desktop::shell
