#include "desktop/kit/table/table_parts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>

#include <algorithm>

#include "desktop/kit/style/surface.h"

namespace halvorune::desktop::kit {

void HeaderRow::set_ringed(QLabel* heading) {
    if (ringed_ == heading) return;
    ringed_ = heading;
    update();
}

void HeaderRow::paintEvent(QPaintEvent*) {
    if (!ringed_ || !ringed_->hasFocus()) return;
    // Round the words, not the whole width of the column.
    constexpr QMargins room{8, 6, 8, 6};
    const int flags = static_cast<int>(ringed_->alignment()) | (ringed_->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect words = ringed_->fontMetrics().boundingRect(ringed_->contentsRect(), flags, ringed_->text());
    const QRect ring = words.translated(ringed_->pos()).marginsAdded(room) & rect();
    QPainter painter(this);
    paint_focus_ring(&painter, ring, 6);
}

RowsColumn::RowsColumn(QWidget* holder) : QVBoxLayout(holder) {
    setSpacing(0);
    setContentsMargins({});
}

void RowsColumn::setGeometry(const QRect& rect) {
    const int least = hasHeightForWidth() ? minimumHeightForWidth(rect.width()) : minimumSize().height();
    QVBoxLayout::setGeometry({rect.topLeft(), QSize(rect.width(), std::max(rect.height(), least))});
}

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
