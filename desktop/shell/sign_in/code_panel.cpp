/*
 * Builds the step where an e-mailed code is typed, and runs the one-second countdown that stands
 * in for the resend link. Opening the panel for a subject sets the heading and address, offers
 * Google or not, and empties the field. The owner then reports a code as sent or held back, and
 * both go through count_down_from(), which sets the seconds and the just-sent flag together.
 * show_countdown() turns that state into either the status text or the link, so the two are not
 * shown at once.
 */
#include "desktop/shell/sign_in/code_panel.h"

#include "desktop/kit/layout/building.h"
#include "desktop/kit/text/format.h"
#include "desktop/kit/text/headings.h"
#include "desktop/kit/text/tool_tip.h"
#include "desktop/shell/account/password_fields.h"
#include "desktop/shell/sign_in/sign_in_texts.h"

namespace halvorune::desktop::shell {

using namespace kit;

namespace {

constexpr int code_length = 6;
constexpr int resend_wait_s = 60;
constexpr int just_sent_s = 5;

FormField* make_code_field() {
    FormField* field = make_field("6-digit code", "code",
                                  {.placeholder = "••••••",
                                   .size = TextField::Size::code,
                                   .max_length = code_length,
                                   .allowed = QRegularExpression("[0-9]")});
    // A hint to input methods, such as on-screen keyboards; the digit pattern above is the rule
    // for the text itself.
    field->text_field()->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

QString heading_for(CodeFor purpose) {
    switch (purpose) {
        case CodeFor::sign_in: return "Check your email";
        case CodeFor::reset_password: return "Reset your password";
        case CodeFor::set_password: return "Set a password";
    }
    return {};
}

}  // namespace

CodePanel::CodePanel()
    : SignInPanel({}),
      lead_(add_lead()),
      field_(add(adopt_field(make_code_field()))),
      google_box_(new Stack(20)),
      google_(make_google("Continue with Google", "code_google")),
      countdown_timer_(named("countdown", new QTimer(this))) {
    // Rich text, so that the emphasis on_open() puts on the address is rendered.
    lead_->setTextFormat(Qt::RichText);
    submit_on_return(field_);
    add(make_submit("Continue", "continue"));
    add(make_links());
    google_box_->add(new LabelledRule("or"));
    google_box_->add(google_);
    add(google_box_);

    countdown_timer_->setInterval(std::chrono::seconds(1));
    connect(countdown_timer_, &QTimer::timeout, this, [this] {
        --seconds_left_;
        show_countdown();
    });
    // Must follow make_links(), since both resend pointers are null until then. With no seconds
    // left it offers the link from the start.
    show_countdown();
}

bool CodePanel::is_complete() const {
    return code().size() == code_length;
}

void CodePanel::show_code_sent() {
    count_down_from(resend_wait_s, true);
}

void CodePanel::hold_resend(int seconds) {
    // A wait of zero or less falls back to 60 seconds; taken as it is, it would bring the link
    // back at once.
    count_down_from(seconds > 0 ? seconds : resend_wait_s, false);
}

void CodePanel::on_open(const SignInSubject& subject) {
    heading()->set_text(heading_for(subject.code_for));
    lead_->set_text(QString("We sent a 6-digit code to %1.").arg(strong(subject.email)));
    google_box_->setVisible(subject.code_for == CodeFor::sign_in);
    set_plain_tool_tip(google_, QString("Use the Google account for %1").arg(subject.email));
    // Opening loses what was typed, so a caller that wants the digits kept must not open the panel
    // again.
    clear_fields();
}

QWidget* CodePanel::make_links() {
    auto* row = new Row;
    Button* back = row->add(make_link("Use a different email", "different_email"));
    row->add_stretch();
    resend_status_ = row->add(named(
        "resend_status", new Label({}, {.type = {.px = 13, .tabular = true}, .colour = colour::caption})));
    resend_ = row->add(only_when_idle(make_link("Send a new code", "resend")));

    const QString tool_tip = "A new code replaces this one";
    resend_status_->setToolTip(tool_tip);
    resend_->setToolTip(tool_tip);
    connect(back, &Button::clicked, this, &CodePanel::back_requested);
    connect(resend_, &Button::clicked, this, &CodePanel::resend_requested);
    return row;
}

void CodePanel::count_down_from(int seconds, bool just_sent) {
    seconds_left_ = seconds;
    just_sent_ = just_sent;
    // Starting a running timer begins its interval anew, so the first second is a full one. With
    // 0, as from stop_countdown(), the call below stops it before it can tick.
    countdown_timer_->start();
    show_countdown();
}

void CodePanel::show_countdown() {
    const bool counting = seconds_left_ > 0;
    if (!counting) countdown_timer_->stop();
    // After a send, 60 down to 55 read "New code sent", and 54 is the first to read as a
    // countdown. A hold of 60 seconds counts down from the start, because its flag is false.
    const bool fresh = just_sent_ && seconds_left_ >= resend_wait_s - just_sent_s;
    resend_status_->set_text(fresh ? "New code sent" : "Resend in " + countdown_text(seconds_left_));
    resend_status_->setVisible(counting);
    resend_->setVisible(!counting);
}

}  // namespace halvorune::desktop::shell
