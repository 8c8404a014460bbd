/*
 * Takes a password change from three fields to the service and brings the answer back to where it
 * belongs. The form holds the local rules, and its `saved` signal starts send(), which keeps the
 * dialog busy until the service has answered. A success emits `changed` and closes the dialog; a
 * refusal goes through show_refusal() and leaves it open for another try.
 */
#include "desktop/shell/account/change_password_dialog.h"

#include "desktop/kit/layout/building.h"
#include "desktop/shell/account/password_fields.h"

namespace halvorune::desktop::shell {

using namespace kit;

namespace {

constexpr char busy_text[] = "Changing…";

}  // namespace

ChangePasswordDialog::ChangePasswordDialog(api::SignInService& service, QWidget* parent)
    : Dialog("Change password", "Change password", parent),
      service_(service),
      current_password_(password_field("Current password", "current_password")),
      new_password_(password_field("New password", "new_password")),
      confirm_password_(password_field("Confirm new password", "confirm_password")),
      form_(new Form(this)) {
    setObjectName("change_password");
    submit_button()->setObjectName("change_password_action");

    body()->addWidget(current_password_);
    body()->addWidget(new_password_);
    body()->addWidget(with_password_rule(new_password_, confirm_password_));
    body()->addWidget(
        named("consequence", new Label("Your other devices will be signed out.",
                                       {.type = {15}, .colour = colour::secondary, .wrap = true})));

    add_rules();
    // The form submits on Return too, and not at all while the dialog is busy.
    attach_form(form_, busy_text);
    connect(form_, &Form::saved, this, &ChangePasswordDialog::send);
    current_password_->editor()->setFocus();
}

void ChangePasswordDialog::add_rules() {
    // Reads the new password when it runs, not when it is made, so one lambda serves both the
    // form's check and the handler below. An empty result means that the two agree.
    const Rule repeats_new_password = [this](const QString& text) {
        return text == new_password_->value() ? QString() : passwords_differ_text;
    };
    form_->add("current", current_password_, {{validate::required("Enter your current password.")}});
    form_->add("new", new_password_,
               {{validate::required(short_password_text()), validate::min_length(min_password_length)}});
    form_->add("confirm", confirm_password_, {{repeats_new_password}});

    // A mismatch can be mended in either field.
    connect(new_password_->text_field(), &TextField::edited, this, [this, repeats_new_password] {
        // An empty repeat is left alone, so nobody is told of a mismatch before typing there. With
        // "abcdefghij" repeated, changing the new password to "abcdefghijk" sets the error, and
        // changing it back passes an empty text.
        const QString repeated = confirm_password_->value();
        if (!repeated.isEmpty()) confirm_password_->set_error(repeats_new_password(repeated));
    });
}

void ChangePasswordDialog::send() {
    // A general refusal of the previous try would otherwise still stand while this one runs.
    show_error({});
    set_busy(true, busy_text);
    // The answer is tied to the dialog, since its handler uses `this` and the dialog may be gone
    // by then.
    api::while_alive(this, service_.change_password(current_password_->value(), new_password_->value()),
                     [this](const api::Result<bool>& answer) {
                         // Comes before the outcome is looked at, because a refused change needs a
                         // usable form again too.
                         set_busy(false);
                         form_->update_validity();
                         if (!answer) return show_refusal(answer.error());
                         emit changed();
                         accept();
                     });
}

// A verdict on one password is shown at its own field. Other errors, a rate limit included, belong
// to no field and go to the dialog's message.
void ChangePasswordDialog::show_refusal(const api::ApiError& error) {
    if (error.code == "wrong_password") {
        current_password_->set_error(wrong_password_text);
    } else if (error.code == "weak_password") {
        new_password_->set_error(weak_password_text(error));
    } else {
        show_error(error.code == "rate_limited" ? too_many_tries_text : error_text(error));
    }
}

}  // namespace halvorune::desktop::shell
