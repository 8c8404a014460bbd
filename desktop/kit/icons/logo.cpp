#include "desktop/kit/icons/logo.h"

#include <QPainter>

#include "desktop/kit/icons/icon_path.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/surface.h"
#include "desktop/kit/text/label.h"

namespace halvorune::desktop::kit {

namespace {

constexpr double design_size = 48;

QPixmap app_icon_pixmap(int side) {
    const double unit = side / design_size;
    const double mark = 39.36 * unit;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint_surface(&painter, pixmap.rect(), 11 * unit, colour::surface);
    // Left of the middle, because the beam reaches further right than the ring reaches left.
    paint_mark(&painter, QRectF(21.13 * unit - mark / 2, (side - mark) / 2, mark, mark));
    painter.end();
    return pixmap;
}

}  // namespace

void paint_mark(QPainter* painter, const QRectF& rect, const QColor& ink) {
    static const QPainterPath ring = icon_path("M31.96 15.64 A13 13 0 1 0 31.96 32.36").value();
    static const QPainterPath beam = icon_path("M22 21.7 L46 23.3 L46 24.7 L22 26.3 Z").value();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.topLeft());
    painter->scale(rect.width() / design_size, rect.height() / design_size);
    painter->strokePath(ring, QPen(ink, 4.5, Qt::SolidLine, Qt::RoundCap));
    painter->setPen(Qt::NoPen);
    painter->setBrush(ink);
    painter->drawPath(beam);
    painter->drawEllipse(QPointF(22, 24), 3.6, 3.6);
    painter->restore();
}

QIcon app_icon() {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(app_icon_pixmap(side));
    return icon;
}

Mark::Mark(int size, QWidget* parent) : QWidget(parent) {
    setObjectName("mark");
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Mark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_mark(&painter, rect());
}

Wordmark::Wordmark(WordmarkSize size, QWidget* parent) : QWidget(parent) {
    setObjectName("wordmark");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const bool large = size == WordmarkSize::large;
    auto* row = hbox(large ? 10 : 9, this);
    row->addWidget(new Mark(large ? 30 : 26));
    auto* name = named("wordmark_name", new Label("halvorune", {.type = {large ? 22 : 18, 600, -0.04}}));
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(name);
}

}  // namespace halvorune::desktop::kit
