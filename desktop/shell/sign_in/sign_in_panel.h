// One step of the sign-in card. This is what the steps share: how they are put together, and how their
// controls follow the page. A panel asks nothing of the service itself. UI thread only.
#pragma once

#include <functional>
#include <vector>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/forms/form_field.h"
#include "desktop/kit/layout/boxes.h"

namespace halvorune::desktop::shell {

// What an e-mailed code will do.
enum class CodeFor : std::uint8_t { sign_in, reset_password, set_password };

// What the dialogue is about, so far.
struct SignInSubject {
    QString email;
    CodeFor code_for = CodeFor::sign_in;
};

// What the page waits for.
enum class Waiting : std::uint8_t { nothing, answer, account };

class SignInPanel : public kit::Stack {
    Q_OBJECT

public:
    // The panel has just been shown.
    void open(const SignInSubject& subject);
    void set_waiting(Waiting waiting);
    // Under the panel's first field.
    void show_error(const QString& text);
    void clear_errors();
    void clear_fields();
    // What stays in view on a window too short for the card: the main action, or else the whole panel.
    QWidget* kept_in_view() { return submit_ ? static_cast<QWidget*>(submit_) : this; }

signals:
    void submitted();  // The panel's main action, by its button or by Return.
    void google_requested();
    void back_requested();  // To the e-mail address.
    void edited();

protected:
    explicit SignInPanel(const QString& heading);

    virtual void on_open(const SignInSubject&) {}
    // Whether the fields hold enough to submit.
    virtual bool is_complete() const { return true; }
    virtual QString busy_text(Waiting) const { return {}; }

    // Below the heading.
    kit::Label* add_lead(const QString& text = {});
    void add_email_row();

    // These join the panel's controls; placing them is left to the caller.
    kit::FormField* adopt_field(kit::FormField* field);
    void submit_on_return(kit::FormField* field);
    kit::Button* make_submit(const QString& text, const QString& name,
                             kit::ButtonVariant variant = kit::ButtonVariant::primary);
    kit::Button* make_google(const QString& text, const QString& name,
                             kit::ButtonVariant variant = kit::ButtonVariant::secondary);
    // Disables the button while the page waits.
    kit::Button* only_when_idle(kit::Button* button);

    kit::Label* heading() const { return heading_; }
    kit::Stack* header() const { return header_; }

private:
    void update_controls();

    kit::Stack* header_;
    kit::Label* heading_;
    kit::Label* email_lead_ = nullptr;
    std::vector<kit::FormField*> fields_;
    kit::Button* submit_ = nullptr;
    std::vector<kit::Button*> idle_buttons_;
    Waiting waiting_ = Waiting::nothing;
};

kit::Button* make_wide_button(const QString& text, const QString& name, kit::ButtonVariant variant);
kit::Button* make_link(const QString& text, const QString& name, kit::LinkTone tone = kit::LinkTone::cyan);

}  // namespace halvorune::desktop::shell
