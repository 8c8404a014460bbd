#include "desktop/kit/controls/button.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

#include "desktop/kit/controls/spinner.h"
#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/surface.h"
#include "desktop/kit/text/tool_tip.h"

namespace halvorune::desktop::kit {

namespace {

constexpr std::chrono::milliseconds busy_turn_time{1100};
constexpr int google_icon_size = 22;
constexpr int google_icon_gap = 10;

ButtonMetrics metrics_for(const ButtonStyle& style) {
    ButtonMetrics metrics = button_metrics(style.size);
    if (style.inline_link) {
        metrics.padding = 0;
        metrics.height = metrics.font_px + 8;
    }
    return metrics;
}

}  // namespace

Button::Button(const QString& text, const ButtonStyle& style, QWidget* parent)
    : QPushButton(text, parent), style_(style), metrics_(metrics_for(style)) {
    if (style.inline_link) style_.variant = ButtonVariant::link;
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    if (style.icon_only) {
        set_plain_tool_tip(this, text);
        setAccessibleName(text);
    } else {
        setSizePolicy(style.expanding ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    restyle();
}

Button::Button(const QString& text, QWidget* parent) : Button(text, ButtonStyle(), parent) {}

template <typename Value>
void Button::change(Value& setting, const Value& value) {
    if (setting == value) return;
    setting = value;
    restyle();
}

void Button::set_variant(ButtonVariant variant) {
    change(style_.variant, variant);
}

void Button::set_emphasis(bool emphasis) {
    change(style_.emphasis, emphasis);
}

void Button::set_size(ButtonSize size) {
    change(style_.size, size);
    set_metrics(metrics_for(style_));
}

void Button::set_metrics(const ButtonMetrics& metrics) {
    change(metrics_, metrics);
}

void Button::set_icon(Icon icon) {
    change(style_.icon, icon);
}

void Button::set_icon_path(const QPainterPath& path, double design_size, double stroke_width) {
    outline_ = {path, design_size, stroke_width};
    style_.icon = Icon::none;
    update();
}

void Button::set_dim_when_disabled(bool dim) {
    change(style_.dim_when_disabled, dim);
}

void Button::set_override(const ButtonOverride& custom) {
    change(override_, custom);
}

void Button::set_preview(bool hovered, bool ring) {
    hovered_ = hovered;
    forced_ring_ = ring;
    update();
}

void Button::set_busy(bool busy, const QString& busy_text) {
    if (busy && !is_busy()) {
        // Not isEnabled, which is also false while only an ancestor is disabled.
        before_busy_ = {text(), !testAttribute(Qt::WA_ForceDisabled)};
        setEnabled(false);
        if (!busy_turn_) busy_turn_ = make_turn_animation(this, busy_turn_time);
        busy_turn_->start();
        restyle();
    } else if (!busy && is_busy()) {
        const Resting resting = *std::exchange(before_busy_, std::nullopt);
        busy_turn_->stop();
        setText(resting.text);
        setEnabled(resting.enabled);
        restyle();
    }
    if (busy && !busy_text.isEmpty()) setText(busy_text);
}

bool Button::filled() const {
    return !override_.enabled && style_.variant != ButtonVariant::outline &&
           style_.variant != ButtonVariant::link;
}

QSize Button::sizeHint() const {
    if (style_.icon_only) return {metrics_.height, metrics_.height};
    const int advance = static_cast<int>(std::ceil(text_advance(text_type(), text())));
    return {advance + 2 * metrics_.padding + icon_advance(), metrics_.height};
}

bool Button::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
            hovered_ = event->type() == QEvent::Enter;
            update();
            break;
        case QEvent::Polish:
        case QEvent::StyleChange: {
            // The theme's style sheet has just imposed its own minimum height.
            const bool handled = QPushButton::event(event);
            apply_size_rules();
            return handled;
        }
        default: break;
    }
    return QPushButton::event(event);
}

void Button::paintEvent(QPaintEvent*) {
    const ButtonColours colours = button_colours(
        style_, override_,
        {.disabled = !isEnabled() && !is_busy(), .hovered = hovered_ && isEnabled(), .pressed = isDown()});
    QPainter painter(this);
    paint_surface(&painter, rect(), metrics_.radius, colours.fill, colours.border,
                  button_border_width(style_, override_));
    if ((keyboard_focus_ && hasFocus()) || forced_ring_)
        paint_focus_ring(&painter, rect(), metrics_.radius, colours.fill);
    if (style_.icon_only) {
        paint_lone_icon(painter, to_qcolor(colours.text));
    } else {
        paint_icon_and_text(painter, to_qcolor(colours.text));
    }
}

// A dialog that opens tells its focus widget that a Tab brought the focus, even while another window still
// holds it: that moved nothing.
void Button::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    keyboard_focus_ = QApplication::focusWidget() == this &&
                      (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                       reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason);
    QPushButton::focusInEvent(event);
}

void Button::restyle() {
    setFont(text_font());
    apply_size_rules();
    updateGeometry();
    update();
}

void Button::apply_size_rules() {
    setFixedHeight(metrics_.height);
    if (style_.icon_only) setFixedWidth(metrics_.height);
}

TypeStyle Button::text_type() const {
    return button_type(style_, override_, metrics_.font_px);
}

QFont Button::text_font() const {
    return kit::font(text_type());
}

int Button::icon_size() const {
    return shown_icon() == Icon::google ? google_icon_size : metrics_.icon_size;
}

int Button::icon_advance() const {
    if (shown_icon() == Icon::none) return 0;
    return icon_size() + (shown_icon() == Icon::google ? google_icon_gap : metrics_.icon_gap);
}

double Button::busy_phase() const {
    return is_busy() ? busy_turn_->currentValue().toDouble() : 0;
}

void Button::paint_lone_icon(QPainter& painter, const QColor& colour) const {
    const int side = outline_ ? metrics_.height / 2 : 5 * metrics_.height / 12;
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    if (outline_ && !is_busy()) {
        paint_outline(&painter, outline_->path, outline_->design_size, outline_->stroke_width, box, colour);
    } else {
        paint_icon(&painter, shown_icon() == Icon::none ? Icon::dot : shown_icon(), box, colour,
                   busy_phase());
    }
}

void Button::paint_icon_and_text(QPainter& painter, const QColor& colour) const {
    painter.setFont(text_font());
    painter.setPen(colour);
    const QFontMetricsF measure(painter.font());
    const double advance = measure.horizontalAdvance(text());
    const int left = std::max(
        (width() - painter.fontMetrics().horizontalAdvance(text()) - icon_advance()) / 2, metrics_.padding);
    paint_icon(&painter, shown_icon(), QRectF(left, (height() - icon_size()) / 2.0, icon_size(), icon_size()),
               colour, busy_phase());

    const QRectF room(QPointF(left + icon_advance(), 0), QPointF(width() - metrics_.padding / 2.0, height()));
    const int room_width = static_cast<int>(room.width());
    painter.drawText(
        room, Qt::AlignLeft | Qt::AlignVCenter,
        advance > room.width() ? measure.elidedText(text(), Qt::ElideRight, room_width) : text());
}

}  // namespace halvorune::desktop::kit
