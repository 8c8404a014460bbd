// The shapes that every painted widget shares. UI thread only.
#pragma once

#include <QRectF>

#include "desktop/kit/style/colours.h"

class QPainter;
class QWidget;

namespace halvorune::desktop::kit {

// A rounded rectangle whose border lies wholly inside `rect`.
void paint_surface(QPainter* painter, const QRectF& rect, double radius, ARGB fill,
                   ARGB border = colour::none, double border_width = 1.0, bool dashed = false);

void paint_focus_ring(QPainter* painter, const QRectF& rect, double radius);

// The V of a control that opens something; `reach` is half its width.
void paint_chevron(QPainter* painter, QPointF centre, double reach, ARGB stroke);

// Cuts the widget to a rounded rectangle of its present size.
void round_mask(QWidget* widget, int radius);

}  // namespace halvorune::desktop::kit
