#include "desktop/kit/messages/inline_message.h"

#include <QPainter>

#include <utility>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/focus_chain.h"
#include "desktop/kit/style/surface.h"

namespace halvorune::desktop::kit {

InlineMessage::InlineMessage(QWidget* parent)
    : QFrame(parent), label_(named("message", new Label({}, {.wrap = true}, this))) {
    setObjectName("inline_message");
    setAccessibleDescription("alert");
    hbox(12, this, {14, 12, 14, 12})->addWidget(label_, 1);
    hide();
}

void InlineMessage::show_message(const QString& text, MessageTone tone) {
    if (std::exchange(tone_, tone) != tone) update();
    label_->set_text(text);
    label_->set_colour(message_tone_colours(tone).text);
    setVisible(!text.isEmpty());
}

void InlineMessage::show_error(const QString& text, std::function<void()> retry) {
    const bool offers_retry = retry && !text.isEmpty();
    set_action(offers_retry ? "Try again" : "", std::move(retry));
    show_message(text, MessageTone::danger);
}

void InlineMessage::set_action(const QString& label, std::function<void()> callback) {
    set_link(action_, label, std::move(callback));
}

void InlineMessage::set_dismiss(const QString& label, std::function<void()> callback) {
    set_link(dismiss_, label, std::move(callback));
}

void InlineMessage::paintEvent(QPaintEvent*) {
    const MessageColours colours = message_tone_colours(tone_);
    QPainter painter(this);
    paint_surface(&painter, rect(), 8, colours.background, colours.border);
}

void InlineMessage::set_link(Link& link, const QString& label, std::function<void()> callback) {
    link.callback = std::move(callback);
    if (!link.button) {
        if (label.isEmpty()) return;
        link.button = named(
            link.name,
            new Button(label,
                       {.variant = ButtonVariant::link, .size = ButtonSize::small, .link_tone = link.tone},
                       this));
        constexpr int after_text = 1, last = -1;
        static_cast<QBoxLayout*>(layout())->insertWidget(&link == &action_ ? after_text : last, link.button);
        // Made when first needed, it would come last for Tab.
        QWidget* const before =
            &link == &action_ || !action_.button ? static_cast<QWidget*>(label_) : action_.button;
        chain_after(before, {link.button});
        connect(link.button, &Button::clicked, this, [&link] {
            // A copy, because the callback may replace itself.
            if (const std::function<void()> run = link.callback) run();
        });
    }
    link.button->setText(label);
    link.button->setVisible(!label.isEmpty());
}

Hint::Hint(const QString& text, Icon icon, MessageTone tone, QWidget* parent)
    : QWidget(parent),
      label_(new Label(text, {.type = {13}, .colour = message_tone_colours(tone).text}, this)) {
    setObjectName("hint");
    auto* row = hbox(6, this);
    if (icon != Icon::none) row->addWidget(new IconView(icon, 14, label_->colour()));
    row->addWidget(label_);
    row->addStretch(1);
}

}  // namespace halvorune::desktop::kit
