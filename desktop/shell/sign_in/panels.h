// The simpler steps of the sign-in card. UI thread only.
#pragma once

#include <optional>

#include "desktop/shell/sign_in/sign_in_panel.h"

namespace halvorune::desktop::shell {

class EmailPanel : public SignInPanel {
public:
    EmailPanel();

    void set_text(const QString& text) { field_->set_value(text); }
    // What is wrong with the text; empty when it is an address.
    QString problem() const;
    // As the service knows it.
    QString address() const { return field_->value().toLower(); }
    bool is_complete() const override { return !field_->value().isEmpty(); }

private:
    QString busy_text(Waiting waiting) const override;

    kit::FormField* field_;
};

class GoogleWaitPanel : public SignInPanel {
    Q_OBJECT

public:
    GoogleWaitPanel();

signals:
    void reopen_requested();
    void cancelled();
};

class PasswordPanel : public SignInPanel {
    Q_OBJECT

public:
    PasswordPanel();

    QString password() const { return field_->value(); }
    bool is_complete() const override { return !password().isEmpty(); }

signals:
    void forgotten();

private:
    void on_open(const SignInSubject&) override { clear_fields(); }
    QString busy_text(Waiting waiting) const override;

    kit::FormField* field_;
};

// For an account that has neither a password nor Google yet.
class NextMethodPanel : public SignInPanel {
    Q_OBJECT

public:
    NextMethodPanel();

signals:
    void password_chosen();

private:
    void on_open(const SignInSubject& subject) override;

    kit::Label* lead_;
    kit::Button* google_;
};

class NewPasswordPanel : public SignInPanel {
public:
    NewPasswordPanel();

    // Nothing when it is too short or not repeated; the field at fault then says so.
    std::optional<QString> checked_password();

private:
    void on_open(const SignInSubject& subject) override;
    bool is_complete() const override;

    kit::Label* lead_;
    kit::FormField* password_;
    kit::FormField* confirmation_;
    kit::Button* save_;
};

// An invitation's code can no longer be used; submitting asks for another.
class CodeExpiredPanel : public SignInPanel {
public:
    CodeExpiredPanel();

    // Used up by wrong guesses, rather than by time.
    void set_locked(bool locked);

private:
    void on_open(const SignInSubject& subject) override;

    kit::Button* send_;
};

// Submitting asks for the code with which the account gets a password too.
class GoogleOnlyPanel : public SignInPanel {
public:
    GoogleOnlyPanel();

private:
    void on_open(const SignInSubject& subject) override;

    kit::Button* set_password_;
};

// Tells why the member is back at the card.
class SignInAgainPanel : public SignInPanel {
public:
    SignInAgainPanel();

    void set_notice(const QString& title, const QString& text);

private:
    kit::Label* lead_;
};

}  // namespace halvorune::desktop::shell
