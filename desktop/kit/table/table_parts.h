// The pieces that DataTable is built from; not for use elsewhere. UI thread only.
#pragma once

#include <QScrollArea>

#include "desktop/kit/table/data_table.h"

class QHBoxLayout;

namespace halvorune::desktop::kit {

inline constexpr int table_row_padding = 20;

// The layout that the heading row and every row share, so that their columns line up.
QHBoxLayout* make_cell_layout(QWidget* row);
void place_cell(QHBoxLayout* cells, QWidget* cell, const DataTable::Column& column);

// Its wrapping headings never make it grow.
class HeaderRow : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    bool hasHeightForWidth() const override { return false; }
};

// Grows with its rows and, when squeezed, scrolls.
class RowsScroll : public QScrollArea {
    Q_OBJECT

public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void rows_changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace halvorune::desktop::kit
