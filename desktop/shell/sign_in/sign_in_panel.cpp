#include "desktop/shell/sign_in/sign_in_panel.h"

#include <QLineEdit>

#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::shell {

using namespace kit;

namespace {

Label* make_lead(const QString& text, bool wrap) {
    return named("lead", new Label(text, {.type = {15}, .colour = colour::secondary, .wrap = wrap}));
}

}  // namespace

Button* make_wide_button(const QString& text, const QString& name, ButtonVariant variant) {
    return named(name, new Button(text, {.variant = variant, .size = ButtonSize::form, .expanding = true}));
}

Button* make_link(const QString& text, const QString& name, LinkTone tone) {
    auto* link = named(
        name,
        new Button(text, {.variant = ButtonVariant::link, .size = ButtonSize::small, .link_tone = tone}));
    // Its text, not the room around it, lines up with the edges of the fields and buttons above.
    ButtonMetrics flush = link->metrics();
    flush.padding = 0;
    link->set_metrics(flush);
    return link;
}

SignInPanel::SignInPanel(const QString& heading)
    : Stack(20),
      header_(add(new Stack(6))),
      heading_(header_->add(named("heading", new Label(heading, {.type = {26, 600}, .wrap = true})))) {}

void SignInPanel::open(const SignInSubject& subject) {
    if (email_lead_) email_lead_->set_text(subject.email + " ·");
    on_open(subject);
    if (!fields_.empty()) fields_.front()->editor()->setFocus();
}

void SignInPanel::set_waiting(Waiting waiting) {
    // The busy text may differ from one wait to the next.
    if (std::exchange(waiting_, waiting) != waiting && submit_) submit_->set_busy(false);
    update_controls();
}

void SignInPanel::show_error(const QString& text) {
    fields_.front()->set_error(text);
    fields_.front()->editor()->setFocus();
}

void SignInPanel::clear_errors() {
    for (FormField* field : fields_) field->set_error({});
}

void SignInPanel::clear_fields() {
    for (FormField* field : fields_) field->set_value({});
}

Label* SignInPanel::add_lead(const QString& text) {
    return header_->add(make_lead(text, true));
}

void SignInPanel::add_email_row() {
    auto* row = header_->add(new Row(4));
    email_lead_ = row->add(make_lead({}, false));
    auto* not_you =
        row->add(named("not_you", new Button("Not you?", {.size = ButtonSize::large, .inline_link = true})));
    row->add_stretch();
    connect(not_you, &Button::clicked, this, &SignInPanel::back_requested);
}

FormField* SignInPanel::adopt_field(FormField* field) {
    connect(field->text_field()->line_edit(), &QLineEdit::textChanged, this, [this] {
        update_controls();
        emit edited();
    });
    return fields_.emplace_back(field);
}

void SignInPanel::submit_on_return(FormField* field) {
    connect(field->text_field(), &TextField::submitted, this, &SignInPanel::submitted);
}

Button* SignInPanel::make_submit(const QString& text, const QString& name, ButtonVariant variant) {
    submit_ = make_wide_button(text, name, variant);
    connect(submit_, &Button::clicked, this, &SignInPanel::submitted);
    return submit_;
}

Button* SignInPanel::make_google(const QString& text, const QString& name, ButtonVariant variant) {
    Button* button = only_when_idle(make_wide_button(text, name, variant));
    button->set_icon(Icon::google);
    connect(button, &Button::clicked, this, &SignInPanel::google_requested);
    return button;
}

Button* SignInPanel::only_when_idle(Button* button) {
    return idle_buttons_.emplace_back(button);
}

void SignInPanel::update_controls() {
    const bool idle = waiting_ == Waiting::nothing;
    for (Button* button : idle_buttons_) button->setEnabled(idle);
    for (FormField* field : fields_) field->text_field()->set_read_only(!idle);
    if (!submit_ || submit_->is_busy()) return;
    submit_->setEnabled(is_complete());
    if (!idle) submit_->set_busy(true, busy_text(waiting_));
}

}  // namespace halvorune::desktop::shell
