#include "desktop/kit/status/badge.h"

#include <QPainter>

#include <utility>

#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/surface.h"
#include "desktop/kit/text/tool_tip.h"

namespace halvorune::desktop::kit {

namespace {

constexpr int icon_gap = 6;

Icon tone_icon(Tone tone) {
    switch (tone) {
        case Tone::live: return Icon::dot;
        case Tone::ready:
        case Tone::offline: return Icon::ring;
        case Tone::stalled: return Icon::pause;
        case Tone::problem: return Icon::warning;
        case Tone::error: return Icon::error;
        case Tone::reconnecting: return Icon::progress;
        default: return Icon::none;
    }
}

ARGB icon_colour(Tone tone) {
    if (tone == Tone::reconnecting || tone == Tone::problem) return colour::amber;
    return tone == Tone::ready ? colour::cyan : tone_colours(tone).text;
}

double letter_spacing(BadgeSize size) {
    if (size == BadgeSize::regular || size == BadgeSize::tiny) return 0.08;
    return size == BadgeSize::small || size == BadgeSize::hero ? 0.06 : 0.04;
}

}  // namespace

BadgeMetrics badge_metrics(BadgeSize size) {
    switch (size) {
        case BadgeSize::regular: return {22, 12, 8, 4, 7, 1.0};
        case BadgeSize::large: return {30, 14, 10, 6, 8, 1.5};
        case BadgeSize::medium: return {28, 13, 10, 6, 8, 1.0};
        case BadgeSize::hero: return {36, 20, 14, 6, 12, 1.5};
        case BadgeSize::small: return {20, 11, 7, 4, 6, 1.0};
        case BadgeSize::tiny: return {18, 10, 6, 4, 6, 1.0};
    }
    return {};
}

Badge::Badge(const QString& text, Tone tone, QWidget* parent)
    : Badge(text, tone, BadgeSize::regular, parent) {}

Badge::Badge(const QString& text, Tone tone, BadgeSize size, QWidget* parent)
    : QWidget(parent), text_(text), tone_(tone), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relayout();
}

void Badge::set_text(const QString& text) {
    if (std::exchange(text_, text) != text) relayout();
}

void Badge::set_tone(Tone tone) {
    if (std::exchange(tone_, tone) != tone) relayout();
}

void Badge::set_size(BadgeSize size) {
    if (std::exchange(size_, size) != size) relayout();
}

void Badge::set_icon_visible(bool visible) {
    if (std::exchange(icon_visible_, visible) != visible) relayout();
}

void Badge::set_suffix(const QString& text, bool warn) {
    if (text == suffix_ && warn == suffix_warn_) return;
    suffix_ = text;
    suffix_warn_ = warn;
    relayout();
}

void Badge::set_progress(double phase) {
    if (std::exchange(progress_, phase) != phase && status_icon() == Icon::progress) update();
}

void Badge::set_fit(BadgeFit fit) {
    if (std::exchange(fit_, fit) != fit) relayout();
}

BadgeFit Badge::fit() const {
    return tone_icon(tone_) == Icon::none ? BadgeFit::whole : fit_;
}

QString Badge::whole_text() const {
    return suffix_.isEmpty() ? text_ : QString("%1 %2").arg(text_, suffix_);
}

Icon Badge::status_icon() const {
    return icon_for(fit());
}

TypeStyle Badge::text_type() const {
    const int px = badge_metrics(size_).font_px;
    const bool loud = is_state_tone(tone_) || size_ == BadgeSize::small || size_ == BadgeSize::tiny;
    return loud ? TypeStyle{px, 700, letter_spacing(size_)} : TypeStyle{px, 600};
}

QFont Badge::text_font() const {
    return kit::font(text_type());
}

QSize Badge::size_for(BadgeFit fit) const {
    if (tone_icon(tone_) == Icon::none) fit = BadgeFit::whole;
    const BadgeMetrics metrics = badge_metrics(size_);
    const bool suffix = !suffix_.isEmpty() && fit != BadgeFit::icon;
    const int suffix_width = suffix ? 2 * metrics.padding + text_width(suffix_type(), suffix_) : 0;
    return {main_width(fit) + suffix_width, metrics.height};
}

QSize Badge::sizeHint() const {
    return size_for(fit());
}

void Badge::paintEvent(QPaintEvent*) {
    const BadgeMetrics metrics = badge_metrics(size_);
    const ToneColours colours = tone_colours(tone_);
    QPainter painter(this);
    if (!shows_suffix()) {
        paint_surface(&painter, rect(), metrics.radius, colours.fill, colours.border, metrics.border_width,
                      colours.dashed);
    } else {
        paint_segments(painter);
    }
    paint_status_icon(painter);
    if (fit() != BadgeFit::whole) return;
    painter.setFont(text_font());
    painter.setPen(to_qcolor(colours.text));
    painter.drawText(QRect(text_left(fit()), 0, main_width(fit()) - text_left(fit()), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text_);
}

void Badge::relayout() {
    setAccessibleName(text_);
    show_fit_tip();
    setFixedSize(sizeHint());
    // Over video the badge is a native window, whose corners only a mask can open.
    if (tone_ == Tone::overlay) {
        round_mask(this, badge_metrics(size_).radius);
    } else {
        clearMask();
    }
    update();
}

void Badge::show_fit_tip() {
    // A tool tip that the owner gave the badge stays.
    if (!toolTip().isEmpty() && toolTip() != fit_tip_) return;
    fit_tip_ = fit() == BadgeFit::whole ? QString() : plain_tool_tip(whole_text());
    if (toolTip() != fit_tip_) setToolTip(fit_tip_);
}

bool Badge::shows_icon(BadgeFit fit) const {
    if (fit != BadgeFit::whole) return true;
    if (icon_visible_) return *icon_visible_;
    if (size_ == BadgeSize::hero) return true;
    return size_ != BadgeSize::tiny && (tone_ == Tone::live || tone_ == Tone::reconnecting);
}

Icon Badge::icon_for(BadgeFit fit) const {
    return shows_icon(fit) ? tone_icon(tone_) : Icon::none;
}

int Badge::icon_width(BadgeFit fit) const {
    const int size = badge_metrics(size_).icon_size;
    return icon_for(fit) == Icon::progress ? size * 3 / 2 : size;
}

int Badge::text_left(BadgeFit fit) const {
    return badge_metrics(size_).padding + (icon_for(fit) == Icon::none ? 0 : icon_width(fit) + icon_gap);
}

int Badge::main_width(BadgeFit fit) const {
    const int padding = badge_metrics(size_).padding;
    if (fit != BadgeFit::whole) return padding + icon_width(fit) + padding;
    return text_left(fit) + text_width(text_type(), text_) + padding;
}

TypeStyle Badge::suffix_type() const {
    return {badge_metrics(size_).font_px, 600};
}

QFont Badge::suffix_font() const {
    return kit::font(suffix_type());
}

void Badge::paint_segments(QPainter& painter) const {
    const QRect main(0, 0, main_width(fit()), height());
    const QRect second = rect().adjusted(main.width(), 0, 0, 0);
    // Straight clips on a rounded fill, because a rounded clip would have jagged corners.
    for (const auto& [segment, fill] :
         {std::pair(main, tone_colours(tone_).fill), std::pair(second, with_alpha(colour::ink, 0xD1))}) {
        painter.setClipRect(segment);
        paint_surface(&painter, rect(), badge_metrics(size_).radius, fill);
    }
    painter.setClipping(false);
    painter.setFont(suffix_font());
    painter.setPen(to_qcolor(suffix_warn_ ? colour::amber_text : colour::text));
    painter.drawText(second, Qt::AlignCenter, suffix_);
}

void Badge::paint_status_icon(QPainter& painter) const {
    const int width = icon_width(fit());
    const double box_height = status_icon() == Icon::pause ? width * 14.0 / 12 : width;
    const QRectF box(badge_metrics(size_).padding, (height() - box_height) / 2, width, box_height);
    paint_icon(&painter, status_icon(), box, to_qcolor(icon_colour(tone_)), progress_);
}

}  // namespace halvorune::desktop::kit
