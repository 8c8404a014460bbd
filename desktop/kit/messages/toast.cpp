#include "desktop/kit/messages/toast.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/surface.h"

namespace halvorune::desktop::kit {

namespace {

constexpr int host_margin = 32;

Button* make_dismiss_button() {
    auto* button = new Button(
        "Dismiss",
        {.variant = ButtonVariant::link, .size = ButtonSize::medium, .icon = Icon::close, .icon_only = true});
    button->set_override({.text = colour::secondary, .enabled = true});
    return button;
}

QGraphicsEffect* make_shadow() {
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(40);
    shadow->setOffset(0, 12);
    shadow->setColor(QColor(0, 0, 0, 128));
    return shadow;
}

}  // namespace

Toast::Toast(QWidget* host)
    : QFrame(host),
      label_(new Label({}, {.type = {15}}, this)),
      action_button_(
          named("toast_action",
                new Button({}, {.variant = ButtonVariant::primary, .size = ButtonSize::medium}, this))) {
    setObjectName("toast");
    setGraphicsEffect(make_shadow());
    Button* dismiss_button = make_dismiss_button();
    auto* row = hbox(16, this, {20, 14, 14, 14});
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->addWidget(label_);
    row->addWidget(action_button_);
    row->addWidget(dismiss_button);

    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &Toast::dismiss);
    connect(dismiss_button, &Button::clicked, this, &Toast::dismiss);
    connect(action_button_, &Button::clicked, this, [this] {
        const std::function<void()> action = action_;
        dismiss();
        if (action) action();
    });
    host->installEventFilter(this);
    hide();
}

void Toast::show_message(const QString& text, int ms, const QString& action_label,
                         std::function<void()> action) {
    label_->set_text(text);
    action_ = std::move(action);
    action_button_->setText(action_label);
    action_button_->setVisible(!action_label.isEmpty());
    // Only a native window can lie above another, or be clicked there.
    if (parentWidget()->testAttribute(Qt::WA_NativeWindow)) setAttribute(Qt::WA_NativeWindow);
    place();
    show();
    raise();
    timer_.stop();
    if (ms > 0) timer_.start(ms);
}

void Toast::dismiss() {
    timer_.stop();
    action_ = {};
    hide();
}

bool Toast::eventFilter(QObject*, QEvent* event) {
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && !isHidden()) place();
    return false;
}

void Toast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_surface(&painter, rect(), 12, with_alpha(colour::window, 245), colour::border);
}

void Toast::place() {
    const QSize room = parentWidget()->size();
    ensurePolished();
    layout()->invalidate();  // A hidden widget's layout does not hear of new texts.
    resize(sizeHint().boundedTo({room.width() - host_margin, room.height()}));
    move((room.width() - width()) / 2, room.height() - height() - host_margin);
}

}  // namespace halvorune::desktop::kit
