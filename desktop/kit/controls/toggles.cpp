/*
 * Draws three on/off controls by hand while Qt's button classes keep the checked state, the clicks
 * and the keyboard. Each paintEvent derives its colours afresh from the checked, enabled, hover or
 * focus state it needs, so no look is stored that could go stale. The size hints of the pill and
 * the switch are measured from the text in the current font.
 */
#include "desktop/kit/controls/toggles.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "desktop/kit/controls/button_style.h"
#include "desktop/kit/style/surface.h"

namespace halvorune::desktop::kit {

namespace {

constexpr QSize switch_track{36, 20};
// With a margin of 2 at each end, the knob's travel equals its own width: 2 + 16 + 16 + 2 = 36.
constexpr int switch_knob = 16;
constexpr int switch_room = 52;  // The track and the gap before it.
constexpr int switch_label_flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

ButtonColours pill_colours(const Pill& pill) {
    using namespace colour;
    // Tested first, so that a disabled pill that is checked turns grey instead of cyan.
    if (!pill.isEnabled()) return {pill.isChecked() ? raised : none, muted, line};
    if (pill.isChecked()) return {cyan_fill, cyan_text, cyan};
    return {none, secondary, pill.underMouse() ? caption : border};
}

}  // namespace

Pill::Pill(const QString& text, QWidget* parent, int height) : QPushButton(text, parent), height_(height) {
    setShortcut({});  // An "&" in a name is just a character.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint on enter and leave, which the hover border in pill_colours depends on.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFont(kit::font({13, 600}));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Pill::sizeHint() const {
    // 12 pixels of room on each side of the text.
    return {fontMetrics().horizontalAdvance(text()) + 24, height_};
}

bool Pill::event(QEvent* event) {
    if (event->type() != QEvent::Polish && event->type() != QEvent::StyleChange)
        return QPushButton::event(event);
    // The theme's style sheet imposes its own minimum height.
    const bool handled = QPushButton::event(event);
    // Must follow the base class's handling, which is where the style sheet's height is applied.
    setFixedHeight(height_);
    return handled;
}

void Pill::paintEvent(QPaintEvent*) {
    const ButtonColours colours = pill_colours(*this);
    QPainter painter(this);
    paint_surface(&painter, rect(), height() / 2.0, colours.fill, colours.border);
    if (hasFocus()) paint_focus_ring(&painter, rect(), height() / 2.0, colours.fill);
    painter.setPen(to_qcolor(colours.text));
    // Without Qt::TextShowMnemonic an "&" is drawn as it stands.
    painter.drawText(rect(), Qt::AlignCenter, text());
}

Switch::Switch(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(kit::font({.tabular = true}));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize Switch::sizeHint() const {
    // Rounded up, since a width even a fraction short would wrap the label at its own preferred
    // size.
    const int width =
        static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + switch_room;
    return {width, heightForWidth(width)};
}

QSize Switch::minimumSizeHint() const {
    return {switch_room + 40, sizeHint().height()};
}

int Switch::heightForWidth(int width) const {
    // Only the width left of the track is open to the label: at 200 it wraps within 148, and below
    // 52 the room is 0, not negative. The height of 10000 merely leaves the wrapped text space to
    // grow.
    const QRect room(0, 0, std::max(width - switch_room, 0), 10000);
    const int label = fontMetrics().boundingRect(room, switch_label_flags, text()).height();
    return std::max(label + fontMetrics().descent(), switch_track.height());
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(to_qcolor(colour::secondary));
    painter.drawText(QRect(0, 0, std::max(width() - switch_room, 0), height()), switch_label_flags, text());

    const QRect track({width() - switch_track.width(), (height() - switch_track.height()) / 2}, switch_track);
    const double radius = track.height() / 2.0;
    // The knob starts 2 pixels into the track when off and 18 when on, where it ends at 34 of 36.
    const QRect knob(track.left() + 2 + (isChecked() ? switch_knob : 0), track.top() + 2, switch_knob,
                     switch_knob);
    const ARGB fill = isChecked() ? colour::cyan : colour::border;
    paint_surface(&painter, track, radius, fill);
    // Under the knob, which reaches into the ring's inner band and must stay round.
    if (hasFocus()) paint_focus_ring(&painter, track, radius, fill);
    paint_icon(&painter, Icon::dot, knob, to_qcolor(isChecked() ? colour::ink : colour::secondary));
}

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
}

void CheckBox::paintEvent(QPaintEvent*) {
    // A 17 by 17 box inside the 18 pixel widget; a one-pixel line centred on its edge covers whole
    // pixels and is not cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainter painter(this);
    ARGB fill = colour::none;
    if (isChecked()) {
        fill = isEnabled() ? colour::cyan : colour::cyan_border;
        paint_surface(&painter, box, 4, fill);
        paint_icon(&painter, Icon::check, box.adjusted(3, 3, -3, -3), to_qcolor(colour::ink));
    } else {
        fill = isEnabled() ? colour::text : colour::caption;
        paint_surface(&painter, box, 3, fill, isEnabled() ? colour::caption : colour::muted);
    }
    // The dark band that parts the ring from a cyan fill would make an empty box look half ticked.
    if (hasFocus()) paint_focus_ring(&painter, box, 4, isChecked() ? fill : colour::none);
}

}  // namespace halvorune::desktop::kit
