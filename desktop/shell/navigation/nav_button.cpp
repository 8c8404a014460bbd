/*
 * Draws a sidebar entry by hand and leaves only the badge to a child widget. The key picks the
 * icon, title and object name once, in the constructor; set_badge() may change the rest at any
 * time. Painting goes from the background through icon and title to the focus ring, and the title
 * takes the room that the badge leaves.
 */
#include "desktop/shell/navigation/nav_button.h"

#include <QFocusEvent>
#include <QPainter>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/surface.h"
#include "desktop/shell/navigation/navigation.h"

namespace halvorune::desktop::shell {

using namespace kit;

namespace {

constexpr QSize button_size{208, 40};
constexpr int radius = 8;
constexpr int padding = 12;
constexpr int icon_size = 20;
constexpr double icon_stroke = 1.7;
// 12 + 20 + 12 = 44: the title starts one padding after the icon.
constexpr int title_left = padding + icon_size + padding;

}  // namespace

NavButton::NavButton(const QString& key, QWidget* parent)
    : QAbstractButton(parent),
      icon_(screen_icon(key)),
      badge_(named("nav_badge", new Badge({}, Tone::grey, BadgeSize::tiny, this))) {
    setObjectName("nav_" + key);
    setText(screen_title(key));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Entering and leaving then cause a repaint, which the underMouse() test in paintEvent()
    // depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(button_size.height());

    // The badge lies on top of the button, and a click on it has to reach the button.
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hbox(0, this, {0, 0, padding, 0})->addWidget(badge_, 0, Qt::AlignRight | Qt::AlignVCenter);
    // Hides the empty badge and sets the first accessible name, so it needs the title set above.
    set_badge({}, Tone::grey);
}

void NavButton::set_badge(const QString& text, Tone tone) {
    badge_->set_text(text);
    badge_->set_tone(tone);
    badge_->setVisible(!text.isEmpty());
    // A screen reader gets the badge with the title, such as "Viewers, 3". `this->text()` is the
    // title; the parameter hides it.
    setAccessibleName(text.isEmpty() ? this->text() : QString("%1, %2").arg(this->text(), text));
    update();
}

QSize NavButton::sizeHint() const {
    return button_size;
}

void NavButton::focusInEvent(QFocusEvent* event) {
    // Only focus that came by the Tab key shows the ring; a click gives focus without it.
    focus_visible_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void NavButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked() || underMouse())
        paint_surface(&painter, rect(), radius, isChecked() ? colour::cyan_fill : colour::surface);
    if (icon_) {
        paint_outline(&painter, *icon_, screen_icon_box, icon_stroke,
                      QRectF(padding, (height() - icon_size) / 2.0, icon_size, icon_size),
                      to_qcolor(isChecked() ? colour::cyan : colour::caption));
    }
    paint_title(painter);
    if (focus_visible_ && hasFocus()) paint_focus_ring(&painter, rect(), radius);
}

void NavButton::paint_title(QPainter& painter) const {
    // isHidden() tells whether the badge itself was hidden. isVisible() would also be false while
    // a parent is not shown.
    const bool has_badge = !badge_->isHidden();
    // At a width of 208 without a badge, the title runs from 44 to 196, 152 in all. A badge 30
    // wide starts at 166, which leaves 44 to 154, so 110.
    const int right = (has_badge ? badge_->x() : width()) - padding;
    const QRect area(title_left, 0, std::max(0, right - title_left), height());
    constexpr int alignment = Qt::AlignLeft | Qt::AlignVCenter;

    painter.setPen(to_qcolor(isChecked() ? colour::text : colour::secondary));
    painter.setFont(kit::font({14, isChecked() ? 600 : 500}));
    // Beside a badge the title wraps at words; alone it stays on one line and ends in an ellipsis
    // when too long.
    if (has_badge) {
        painter.drawText(area, alignment | Qt::TextWordWrap, text());
    } else {
        painter.drawText(area, alignment,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
}

}  // namespace halvorune::desktop::shell
