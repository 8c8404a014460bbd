/*
 * Paints panels and the backdrop by hand. A panel's kind is looked up once, in the constructor,
 * for its margins, gap, colours, radius and edges. The setters then change single values, and
 * paintEvent() reads whatever is stored, so a new colour, radius or set of edges needs a repaint
 * to show.
 */
#include "desktop/kit/layout/panel.h"

#include <QPainter>

#include <algorithm>
#include <utility>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/surface.h"

namespace halvorune::desktop::kit {

namespace {

struct PanelLook {
    ARGB fill = colour::none;
    ARGB border = colour::none;
    int radius = 0;
    QMargins margins;
    int gap = 0;
    Qt::Edges edges;
};

PanelLook panel_look(PanelKind kind) {
    using namespace colour;
    switch (kind) {
        case PanelKind::card: return {surface, line, 12, {1, 1, 1, 1}};
        case PanelKind::spacious: return {surface, line, 14, {32, 32, 32, 32}, 20};
        case PanelKind::inset: return {window, border, 10, {16, 14, 16, 14}, 12};
        case PanelKind::outlined: return {surface, border, 10, {1, 1, 1, 1}};
        // The left margin of 1 keeps children off the line, one pixel wide, that paintEvent()
        // draws along that edge.
        case PanelKind::rail: return {rail, raised, 0, {1, 0, 0, 0}, 0, Qt::LeftEdge};
        case PanelKind::feature: return {surface, line, 16, {36, 36, 36, 36}, 20};
        case PanelKind::plain: break;
    }
    return {surface};
}

}  // namespace

Panel::Panel(PanelKind kind, QWidget* parent) : QFrame(parent) {
    setObjectName("panel");
    const PanelLook look = panel_look(kind);
    box_ = vbox(look.gap, this, look.margins);
    fill_ = look.fill;
    border_ = look.border;
    radius_ = look.radius;
    edges_ = look.edges;
}

void Panel::set_padding(int horizontal, int vertical) {
    box_->setContentsMargins(horizontal, vertical, horizontal, vertical);
}

void Panel::set_colours(ARGB fill, ARGB border) {
    if (fill == fill_ && border == border_) return;
    fill_ = fill;
    border_ = border;
    update();
}

void Panel::set_radius(int radius) {
    // The exchange stores the new radius and returns the old one, so setting the same value again
    // brings no repaint.
    if (std::exchange(radius_, radius) != radius) update();
}

void Panel::set_edges(Qt::Edges edges) {
    if (std::exchange(edges_, edges) != edges) update();
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With edges chosen, the surface gets no border of its own, and the lines below stand in for
    // it.
    paint_surface(&painter, rect(), radius_, fill_, edges_ ? colour::none : border_);
    const QColor line = to_qcolor(border_);
    if (edges_ & Qt::LeftEdge) painter.fillRect(0, 0, 1, height(), line);
    if (edges_ & Qt::RightEdge) painter.fillRect(width() - 1, 0, 1, height(), line);
    if (edges_ & Qt::TopEdge) painter.fillRect(0, 0, width(), 1, line);
    if (edges_ & Qt::BottomEdge) painter.fillRect(0, height() - 1, width(), 1, line);
}

Backdrop::Backdrop(QWidget* parent) : QWidget(parent) {
    setObjectName("backdrop");
}

void Backdrop::paintEvent(QPaintEvent*) {
    // At 1000 by 600 the radius is 600 and the corners lie about 583 from the centre, so they come
    // close to the outer colour.
    QRadialGradient glow(QRectF(rect()).center(), 0.6 * std::max(width(), height()));
    glow.setColorAt(0, to_qcolor(colour::window));
    glow.setColorAt(1, to_qcolor(colour::ink));
    QPainter(this).fillRect(rect(), glow);
}

}  // namespace halvorune::desktop::kit
