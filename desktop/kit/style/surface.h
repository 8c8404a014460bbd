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

// A 2 px cyan ring on the edge of `rect`. When the control has painted a fill there, which may be cyan
// itself, a band of ink inside the ring keeps the two apart.
void paint_focus_ring(QPainter* painter, const QRectF& rect, double radius, ARGB fill = colour::none);

// Whether a control that got the focus for this reason shows its ring: only the keyboard moved it there.
bool is_keyboard_focus(Qt::FocusReason reason);

// The V of a control that opens something; `reach` is half its width.
void paint_chevron(QPainter* painter, QPointF centre, double reach, ARGB stroke);

// Cuts the widget to a rounded rectangle of its present size.
void round_mask(QWidget* widget, int radius);

}  // namespace halvorune::desktop::kit
