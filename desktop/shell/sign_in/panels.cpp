/*
 * Builds the plainer steps of the sign-in card and fills in the texts that depend on the address
 * or on what a code is for. Constructors create and wire the controls once, while on_open()
 * refreshes them for the current subject each time a step that overrides it is opened. The panels
 * check what they can locally, such as the form of an address or a repeated password, and pass
 * choices on as signals. They send no requests themselves; their owner does that and reports
 * errors back to them.
 */
#include "desktop/shell/sign_in/panels.h"

#include "desktop/kit/controls/spinner.h"
#include "desktop/kit/forms/validate.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/text/headings.h"
#include "desktop/kit/text/tool_tip.h"
#include "desktop/shell/account/password_fields.h"

namespace halvorune::desktop::shell {

using namespace kit;

namespace {

constexpr int max_email_length = 254;
constexpr char signing_in_text[] = "Signing in…";

QString saving_consequence(CodeFor purpose) {
    switch (purpose) {
        case CodeFor::sign_in: return {};
        case CodeFor::reset_password: return "Signs you out on your other devices";
        case CodeFor::set_password: return "Google keeps working too";
    }
    return {};
}

}  // namespace

EmailPanel::EmailPanel()
    : SignInPanel("Sign in to Halvorune"),
      field_(add(adopt_field(make_field("Email", "email", {.max_length = max_email_length})))) {
    // These hints steer input methods only, so capitals can still be typed; address() lowers them
    // before the text is used.
    field_->text_field()->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    submit_on_return(field_);
    add(make_submit("Next", "next"));
    add(new LabelledRule("or"));
    add(make_google("Continue with Google", "google"));
}

QString EmailPanel::problem() const {
    // Return reaches an empty field although "Next" is disabled, and gets the same answer as a wrong address.
    static const Rule rules[] = {validate::required("That isn't an email address."), validate::email()};
    // The first rule to complain decides the text, so the order of the rules matters.
    for (const Rule& rule : rules) {
        if (QString problem = rule(field_->value()); !problem.isEmpty()) return problem;
    }
    return {};
}

QString EmailPanel::busy_text(Waiting waiting) const {
    // Checking the address is not signing in yet, so only the wait for the account gets a text
    // here.
    return waiting == Waiting::account ? signing_in_text : QString();
}

GoogleWaitPanel::GoogleWaitPanel() : SignInPanel("Continue in your browser") {
    // Index 0 puts the spinner at the top of the box, above anything already there.
    box()->insertWidget(0, named("spinner", new Spinner(36)));
    add_lead("Sign in with Google in the browser window that just opened.");
    auto* links = add(new Row(16));
    // Neither link is limited to idle times, since both are needed exactly while the browser
    // sign-in is pending.
    Button* reopen = links->add(make_link("Open it again", "open_again"));
    Button* cancel = links->add(make_link("Cancel", "cancel_google", LinkTone::muted));
    links->add_stretch();

    connect(reopen, &Button::clicked, this, &GoogleWaitPanel::reopen_requested);
    connect(cancel, &Button::clicked, this, &GoogleWaitPanel::cancelled);
}

PasswordPanel::PasswordPanel()
    : SignInPanel("Enter your password"), field_(add(adopt_field(password_field("Password", "password")))) {
    add_email_row();
    // The page acts on this signal without checking for a running request, so the link itself has
    // to be off during one.
    Button* forgot = only_when_idle(make_link("Forgot password?", "forgot"));
    field_->add_trailing(forgot);
    submit_on_return(field_);
    add(make_submit("Sign in", "sign_in_button"));

    connect(forgot, &Button::clicked, this, &PasswordPanel::forgotten);
}

QString PasswordPanel::busy_text(Waiting) const {
    return signing_in_text;
}

NextMethodPanel::NextMethodPanel()
    : SignInPanel("How will you sign in next time?"),
      lead_(add_lead()),
      google_(add(make_google("Use Google", "use_google"))) {
    // Limited to idle times for the same reason as the forgotten-password link: choosing it
    // changes the step unconditionally.
    Button* password =
        add(only_when_idle(make_wide_button("Set a password", "choose_password", ButtonVariant::secondary)));
    connect(password, &Button::clicked, this, &NextMethodPanel::password_chosen);
}

void NextMethodPanel::on_open(const SignInSubject& subject) {
    lead_->set_text(subject.email);
    set_plain_tool_tip(google_, QString("Sign in with the Google account for %1").arg(subject.email));
}

// Both fields are created up front but added in the body, because the confirmation goes in by way
// of with_password_rule(), which needs the two of them.
NewPasswordPanel::NewPasswordPanel()
    : SignInPanel({}),
      lead_(add_lead()),
      password_(adopt_field(password_field("New password", "new_password"))),
      confirmation_(adopt_field(password_field("Confirm password", "confirm_password"))),
      save_(make_submit("Save and continue", "save")) {
    add(password_);
    add(with_password_rule(password_, confirmation_));
    add(save_);
    // Return submits from the last field only, when the password has normally been typed twice.
    submit_on_return(confirmation_);
}

std::optional<QString> NewPasswordPanel::checked_password() {
    // Length comes before equality, so a short password that is also not repeated gets the length
    // error alone. QString::size() counts UTF-16 units, by which many emoji count as two.
    if (password_->value().size() < min_password_length) {
        show_error(short_password_text());
    } else if (confirmation_->value() != password_->value()) {
        confirmation_->set_error(passwords_differ_text);
    } else {
        return password_->value();
    }
    return std::nullopt;
}

void NewPasswordPanel::on_open(const SignInSubject& subject) {
    const bool resetting = subject.code_for == CodeFor::reset_password;
    heading()->set_text(resetting ? "Choose a new password" : "Set a password");
    lead_->set_text(subject.email);
    // Set at each opening, because the panel is reused: the empty text for a sign-in code removes
    // the tooltip left by an earlier reset.
    save_->setToolTip(saving_consequence(subject.code_for));
    clear_fields();
}

bool NewPasswordPanel::is_complete() const {
    // Asks only that both are filled. Length and equality wait for checked_password(), so that
    // submitting can tell the member what is wrong.
    return !password_->value().isEmpty() && !confirmation_->value().isEmpty();
}

CodeExpiredPanel::CodeExpiredPanel()
    : SignInPanel({}), send_(add(make_submit("Send a new code", "send_new_code"))) {
    add_email_row();
}

void CodeExpiredPanel::set_locked(bool locked) {
    // The heading is empty until this runs, so it has to be called before the step is shown.
    heading()->set_text(locked ? "Too many wrong codes" : "Your invitation code has expired");
}

void CodeExpiredPanel::on_open(const SignInSubject& subject) {
    set_plain_tool_tip(send_, QString("We’ll email a new code to %1").arg(subject.email));
}

GoogleOnlyPanel::GoogleOnlyPanel()
    : SignInPanel("This account uses Google"),
      set_password_(make_submit("Set a password", "set_password", ButtonVariant::secondary)) {
    // Submitting this panel means setting a password. The Google button, though the primary one,
    // reports through google_requested instead.
    add_email_row();
    add(make_google("Continue with Google", "google_only", ButtonVariant::primary));
    add(set_password_);
}

void GoogleOnlyPanel::on_open(const SignInSubject& subject) {
    set_plain_tool_tip(set_password_,
                       QString("We’ll email a code to %1. After that, both Google and your password work.")
                           .arg(subject.email));
}

SignInAgainPanel::SignInAgainPanel() : SignInPanel({}), lead_(add_lead()) {
    header()->set_gap(10);
    Button* again = add(make_wide_button("Sign in again", "sign_in_again", ButtonVariant::primary));
    // Uses the general way back, which the page answers by starting over with the same address.
    connect(again, &Button::clicked, this, &SignInAgainPanel::back_requested);
}

void SignInAgainPanel::set_notice(const QString& title, const QString& text) {
    heading()->set_text(title);
    lead_->set_text(text);
}

}  // namespace halvorune::desktop::shell
