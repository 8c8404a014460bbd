#include "desktop/kit/table/table_parts.h"

#include <QCoreApplication>

#include <algorithm>

#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::kit {

namespace {

// Others, such as buttons and badges, keep their own size inside the column.
bool fills_column(const QWidget* cell) {
    return qobject_cast<const QLabel*>(cell) || qobject_cast<const Box*>(cell) ||
           cell->metaObject() == &QWidget::staticMetaObject;
}

}  // namespace

QHBoxLayout* make_cell_layout(QWidget* row) {
    return hbox(16, row, {table_row_padding, 0, table_row_padding, 0});
}

void place_cell(QHBoxLayout* cells, QWidget* cell, const DataTable::Column& column) {
    const Qt::Alignment alignment = column.alignment | Qt::AlignVCenter;
    if (!fills_column(cell)) {
        auto* holder = new QWidget(cells->parentWidget());
        hbox(0, holder)->addWidget(cell, 0, alignment);
        cell = holder;
    }
    QSizePolicy policy = cell->sizePolicy();
    policy.setHorizontalPolicy(column.width > 0 ? QSizePolicy::Fixed : QSizePolicy::Ignored);
    cell->setSizePolicy(policy);
    if (column.width > 0) {
        cell->setFixedWidth(column.width);
        cells->addWidget(cell, 0, alignment);
    } else {
        cell->setMinimumWidth(0);
        cells->addWidget(cell, std::max(column.stretch, 1));
    }
    if (auto* label = qobject_cast<QLabel*>(cell); label && column.alignment & Qt::AlignRight)
        label->setAlignment(alignment);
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
