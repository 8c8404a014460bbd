#include "desktop/kit/icons/icons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "desktop/kit/icons/icon_path.h"
#include "desktop/kit/icons/logo.h"
#include "desktop/kit/style/fonts.h"

namespace halvorune::desktop::kit {

namespace {

QRectF centred_square(const QRectF& rect) {
    const double side = std::min(rect.width(), rect.height());
    return {rect.center() - QPointF(side, side) / 2, QSizeF(side, side)};
}

void enter_design_box(QPainter& painter, const QRectF& square, double design_size) {
    painter.translate(square.topLeft());
    painter.scale(square.width() / design_size, square.height() / design_size);
}

void stroke_circle(QPainter& painter, QPointF centre, double radius, const QPen& pen) {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
}

void paint_pause(QPainter& painter, const QRectF& rect) {
    const double bar = rect.height() * 12 / 14 / 3;
    for (const double left : {-1.5 * bar, 0.5 * bar}) {
        painter.drawRect(QRectF(rect.center().x() + left, rect.top(), bar, rect.height()));
    }
}

void paint_progress(QPainter& painter, const QColor& colour, double phase) {
    constexpr int quarter_turn = 90 * 16;  // Qt counts sixteenths of a degree, anticlockwise.
    QColor faint = colour;
    faint.setAlphaF(0.3F);
    stroke_circle(painter, {25, 25}, 21, QPen(faint, 5));
    painter.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(4, 4, 42, 42), static_cast<int>(quarter_turn * (1 - 4 * phase)), -quarter_turn);
}

void paint_google(QPainter& painter, const QRectF& square, const QColor& colour) {
    const double unit = square.width() / 22;
    stroke_circle(painter, square.center(), 10.25 * unit, QPen(colour, 1.5 * unit));
    painter.setFont(font({.px = static_cast<int>(std::lround(12 * unit)), .weight = 700}));
    painter.drawText(square, Qt::AlignCenter, "G");
}

void paint_path_icon(QPainter& painter, Icon icon, const QRectF& square, const QColor& colour) {
    const std::optional<IconSpec> spec = icon_spec(icon);
    const std::optional<QPainterPath> path = spec ? icon_path(spec->path) : std::nullopt;
    if (!path) return;
    paint_outline(&painter, *path, spec->design_size, spec->stroke_width, square, colour);
    if (icon == Icon::warning) {
        enter_design_box(painter, square, spec->design_size);
        painter.drawRect(QRectF(7.2, 5, 1.6, 4));
        painter.drawRect(QRectF(7.2, 10, 1.6, 1.6));
    }
}

// The painter comes with no pen and a brush of the colour.
void draw(QPainter& painter, Icon icon, const QRectF& rect, const QColor& colour, double phase) {
    const QRectF square = centred_square(rect);
    const double side = square.width();
    switch (icon) {
        case Icon::dot: painter.drawEllipse(square); break;
        case Icon::stop: painter.drawRoundedRect(square, 0.15 * side, 0.15 * side); break;
        case Icon::ring:
            stroke_circle(painter, square.center(), side / 12 * 4.5, QPen(colour, side / 12 * 2.5));
            break;
        case Icon::pause: paint_pause(painter, rect); break;
        case Icon::triangle:
            enter_design_box(painter, square, 1);
            painter.drawPolygon(QPolygonF({{0.5, 0.06}, {1, 0.92}, {0, 0.92}}));
            break;
        case Icon::progress:
            enter_design_box(painter, square, 50);
            paint_progress(painter, colour, phase);
            break;
        case Icon::signal:
            enter_design_box(painter, square, 20);
            painter.translate(0, 2);
            paint_signal_bars(&painter, 4, colour);
            break;
        case Icon::mark: paint_mark(&painter, square, colour); break;
        case Icon::google: paint_google(painter, square, colour); break;
        default: paint_path_icon(painter, icon, square, colour);
    }
}

}  // namespace

std::optional<IconSpec> icon_spec(Icon icon) {
    switch (icon) {
        case Icon::warning: return IconSpec{"M8 1 L15 13 H1 Z", 16, 1.8};
        case Icon::error:
            return IconSpec{"M7 1a6 6 0 1 0 0 12 6 6 0 0 0 0-12z M4.5 4.5 L9.5 9.5 M9.5 4.5 L4.5 9.5", 14,
                            1.8};
        case Icon::alert:
            return IconSpec{"M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20z M12 7v6 M12 16.5v.5", 24, 2.1};
        case Icon::check: return IconSpec{"M2.5 6.5l2.5 2.5 5-6", 12, 1.8};
        case Icon::retry: return IconSpec{"M20 12a8 8 0 1 1-2.34-5.66 M20 4v5h-5", 24, 2.0};
        case Icon::search: return IconSpec{"M11 4a7 7 0 1 0 0 14 7 7 0 0 0 0-14z M16 16l4.5 4.5", 24, 2.0};
        case Icon::edit: return IconSpec{"M4 20h4L19 9l-4-4L4 16z M14 6l4 4", 24, 1.8};
        case Icon::close: return IconSpec{"M3 3l6 6 M9 3l-6 6", 12, 1.6};
        case Icon::blocked:
            return IconSpec{"M7 1.5a5.5 5.5 0 1 0 0 11 5.5 5.5 0 0 0 0-11z M3.2 10.8 L10.8 3.2", 14, 1.5};
        case Icon::plus: return IconSpec{"M6 2v8 M2 6h8", 12, 1.6};
        case Icon::camera_off: return IconSpec{"M3 7h12v10H3z M15 10.5l6-3.5v10l-6-3.5 M2 2l20 20", 24, 1.5};
        case Icon::chevron_left: return IconSpec{"M8 2L4 6l4 4", 12, 1.6};
        case Icon::chevron_right: return IconSpec{"M4 2l4 4-4 4", 12, 1.6};
        case Icon::eye:
            return IconSpec{"M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z",
                            24, 1.8};
        case Icon::panel_collapse: return IconSpec{"M4 4h16v16H4z M9 4v16 M16 9l-3 3 3 3", 24, 1.7};
        case Icon::panel_expand: return IconSpec{"M4 4h16v16H4z M9 4v16 M13 9l3 3-3 3", 24, 1.7};
        case Icon::clock: return IconSpec{"M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18z M12 7v5l3 2", 24, 1.7};
        case Icon::fullscreen: return IconSpec{"M9 4H4v5 M15 4h5v5 M9 20H4v-5 M15 20h5v-5", 24, 2.0};
        case Icon::exit_fullscreen: return IconSpec{"M4 9h5V4 M20 9h-5V4 M4 15h5v5 M20 15h-5v5", 24, 2.0};
        default: return std::nullopt;
    }
}

void paint_icon(QPainter* painter, Icon icon, const QRectF& rect, const QColor& colour, double phase) {
    if (icon == Icon::none) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    draw(*painter, icon, rect, colour, phase);
    painter->restore();
}

void paint_outline(QPainter* painter, const QPainterPath& path, double design_size, double stroke_width,
                   const QRectF& square, const QColor& colour) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    enter_design_box(*painter, square, design_size);
    painter->strokePath(path, QPen(colour, stroke_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->restore();
}

void paint_signal_bars(QPainter* painter, int lit, const QColor& lit_colour) {
    constexpr double heights[] = {5, 9, 12.5, 16};
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (int bar = 0; bar < std::ssize(heights); ++bar) {
        painter->setBrush(bar < lit ? lit_colour : to_qcolor(colour::border));
        painter->drawRoundedRect(QRectF(5.5 * bar, 16 - heights[bar], 3.5, heights[bar]), 1, 1);
    }
}

QIcon make_icon(Icon icon, int size, ARGB colour) {
    constexpr int ratio = 2;
    QPixmap pixmap(size * ratio, size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint_icon(&painter, icon, QRectF(0, 0, size, size), to_qcolor(colour));
    painter.end();
    return pixmap;
}

IconView::IconView(Icon icon, int size, ARGB colour, QWidget* parent)
    : QWidget(parent), icon_(icon), colour_(colour) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconView::set_icon(Icon icon, ARGB colour) {
    if (icon == icon_ && colour == colour_) return;
    icon_ = icon;
    colour_ = colour;
    update();
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_icon(&painter, icon_, rect(), to_qcolor(colour_));
}

}  // namespace halvorune::desktop::kit
