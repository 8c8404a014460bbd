// Lays the cells of one table row out in their columns. A column's place depends on the row's width alone,
// so the heading row and all rows line up, and no text has to be measured for it. UI thread only.
#pragma once

#include <QLayout>

#include <functional>
#include <memory>
#include <vector>

#include "desktop/kit/table/data_table.h"

namespace halvorune::desktop::kit {

inline constexpr int table_row_padding = 20;

class CellLayout : public QLayout {
    Q_OBJECT

public:
    // `columns` and `rooms`, one for each column, outlive every pass of the layout.
    CellLayout(const std::vector<DataTable::Column>& columns, const std::vector<DataTable::ColumnRoom>& rooms,
               QWidget* row);

    // Into the next column. Null leaves it empty.
    void add_cell(QWidget* cell);

    void paint_placeholders(QPainter& painter) const;

    // Told after each pass which columns found no room, and where the last column lies.
    using Placed = std::function<void(const std::vector<std::size_t>& dropped, const QRect& last_column)>;
    void on_placed(Placed placed) { placed_ = std::move(placed); }

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(cells_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override { return sizeHint(); }
    void setGeometry(const QRect& rect) override;

private:
    struct Cell {
        std::unique_ptr<QLayoutItem> item;
        std::size_t column = 0;
    };

    int padding() const { return contentsMargins().left() + contentsMargins().right(); }

    const std::vector<DataTable::Column>& columns_;
    const std::vector<DataTable::ColumnRoom>& rooms_;
    std::vector<Cell> cells_;
    std::size_t next_column_ = 0;
    Placed placed_;
};

}  // namespace halvorune::desktop::kit
