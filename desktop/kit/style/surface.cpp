#include "desktop/kit/style/surface.h"

#include <QBitmap>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>

namespace halvorune::desktop::kit {

void paint_surface(QPainter* painter, const QRectF& rect, double radius, ARGB fill, ARGB border,
                   double border_width, bool dashed) {
    QPen pen(Qt::NoPen);
    double inset = 0;
    if (!is_transparent(border) && border_width > 0) {
        pen = QPen(to_qcolor(border), border_width);
        if (dashed) pen.setDashPattern({3, 2});
        inset = border_width / 2;
    }
    const double corner = std::max(radius - inset, 0.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->setBrush(is_transparent(fill) ? QBrush() : QBrush(to_qcolor(fill)));
    painter->drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), corner, corner);
    painter->restore();
}

void paint_focus_ring(QPainter* painter, const QRectF& rect, double radius, ARGB fill) {
    constexpr double width = 2;
    paint_surface(painter, rect, radius + width / 2, colour::none, colour::cyan, width);
    if (is_transparent(fill)) return;
    const QRectF inside = rect.adjusted(width, width, -width, -width);
    paint_surface(painter, inside, std::max(radius - width, 0.0) + width / 2, colour::none, colour::ink,
                  width);
}

bool is_keyboard_focus(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
}

void paint_chevron(QPainter* painter, QPointF centre, double reach, ARGB stroke) {
    constexpr double rise = 2;
    const QPointF points[] = {centre + QPointF(-reach, -rise), centre + QPointF(0, reach - rise),
                              centre + QPointF(reach, -rise)};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(to_qcolor(stroke), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPolyline(points, std::size(points));
    painter->restore();
}

namespace {

QRegion rounded_region(QSize size, int radius) {
    QBitmap mask(size);
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRect(QPoint(), size), radius, radius);
    painter.end();
    return QRegion(mask);
}

}  // namespace

// The tiles of a grid share their size, and a mask takes far longer to draw than to look up, so the last few
// are kept.
void round_mask(QWidget* widget, int radius) {
    if (widget->size().isEmpty()) {
        widget->clearMask();
        return;
    }
    struct Made {
        QSize size;
        int radius = 0;
        QRegion region;
    };
    static std::array<Made, 8> made;
    static std::size_t next = 0;
    const auto found = std::ranges::find_if(
        made, [&](const Made& one) { return one.size == widget->size() && one.radius == radius; });
    if (found != made.end()) return widget->setMask(found->region);
    made[next] = {widget->size(), radius, rounded_region(widget->size(), radius)};
    widget->setMask(made[next].region);
    next = (next + 1) % made.size();
}

}  // namespace halvorune::desktop::kit
