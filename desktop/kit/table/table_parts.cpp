#include "desktop/kit/table/table_parts.h"

#include <QCoreApplication>

#include <algorithm>

namespace halvorune::desktop::kit {

QSize RowsScroll::sizeHint() const {
    return widget() ? widget()->sizeHint() + QSize(0, 2 * frameWidth()) : QScrollArea::sizeHint();
}

QSize RowsScroll::minimumSizeHint() const {
    constexpr int least_rows_height = 156;
    return {QScrollArea::minimumSizeHint().width(), std::min(sizeHint().height(), least_rows_height)};
}

void RowsScroll::rows_changed() {
    updateGeometry();
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool RowsScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) rows_changed();
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace halvorune::desktop::kit
