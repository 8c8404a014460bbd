/*
 * Draws a busy arc whose position comes from a looping animation. Showing the widget starts the
 * loop and hiding it stops it, so a hidden spinner asks for no repaints. Each new value schedules
 * an update, and paintEvent then reads the animation's current value as the share of the turn
 * done.
 */
#include "desktop/kit/controls/spinner.h"

#include <QPainter>
#include <QVariantAnimation>

#include "desktop/kit/icons/icons.h"

namespace halvorune::desktop::kit {

QVariantAnimation* make_turn_animation(QWidget* widget, std::chrono::milliseconds turn_time) {
    auto* animation = new QVariantAnimation(widget);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(static_cast<int>(turn_time.count()));
    animation->setLoopCount(-1);
    // QWidget::update is overloaded, so qOverload picks the form without arguments, and the
    // signal's value is dropped.
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget, qOverload<>(&QWidget::update));
    return animation;
}

Spinner::Spinner(int diameter, QWidget* parent)
    : QWidget(parent), turn_(make_turn_animation(this, std::chrono::milliseconds(900))) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool Spinner::is_running() const {
    return turn_->state() == QAbstractAnimation::Running;
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_icon(&painter, Icon::progress, rect(), to_qcolor(colour::cyan), turn_->currentValue().toDouble());
}

void Spinner::showEvent(QShowEvent*) {
    turn_->start();
}

void Spinner::hideEvent(QHideEvent*) {
    turn_->stop();
}

}  // namespace halvorune::desktop::kit
