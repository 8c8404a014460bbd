#include "desktop/kit/table/cell_layout.h"

#include <QPainter>

#include <algorithm>

#include "desktop/kit/layout/boxes.h"

namespace halvorune::desktop::kit {

namespace {

using Column = DataTable::Column;
using ColumnRoom = DataTable::ColumnRoom;

constexpr int column_gap = 16;

struct Span {
    int left = 0;
    int width = 0;
    bool dropped = false;
};

int share_of(const Column& column) {
    return column.width > 0 ? 0 : std::max(column.stretch, 1);
}

int room_for(const Column& column) {
    return (column.width > 0 ? column.width : column.wanted_width) + column_gap;
}

std::vector<Span> column_spans(const std::vector<Column>& columns, const std::vector<ColumnRoom>& rooms,
                               int width) {
    int spare = width + column_gap;
    std::vector<int> widths(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        widths[i] = room_for(columns[i]) - column_gap;
        spare -= widths[i] + column_gap;
    }
    const auto narrows = [&](std::size_t i) { return columns[i].least_width > 0; };
    const auto above = [&](std::size_t i, int least) { return std::max(widths[i] - least, 0); };
    // A flexible column with a least width gives way that far before any column goes.
    int narrowing = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (narrows(i)) narrowing += above(i, rooms[i].one_line);
    }
    // A column goes only when narrowing the others can't make the room.
    std::vector<bool> dropped(columns.size());
    for (std::size_t i = columns.size(); i-- > 0 && spare + narrowing < 0;) {
        dropped[i] = columns[i].dispensable;
        if (!dropped[i]) continue;
        spare += widths[i] + column_gap;
        if (narrows(i)) narrowing -= above(i, rooms[i].one_line);
    }
    const auto narrow_fixed = [&](int short_by, auto least) {
        for (std::size_t i = columns.size(); i-- > 0 && short_by > 0;) {
            if (dropped[i] || columns[i].width <= 0 || !narrows(i)) continue;
            const int given = std::clamp(short_by, 0, above(i, least(rooms[i])));
            widths[i] -= given;
            spare += given;
            short_by -= given;
        }
    };
    narrow_fixed(-spare, [](const ColumnRoom& room) { return room.one_line; });
    // Below its least width a flexible column would cut what a row is about, so rather than let it, the
    // fixed columns narrow further and their headings take a second line.
    int flexible = 0;
    bool all_have_least = true;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (dropped[i] || columns[i].width > 0) continue;
        flexible += above(i, columns[i].least_width);
        all_have_least = all_have_least && narrows(i);
    }
    if (all_have_least)
        narrow_fixed(-(spare + flexible), [](const ColumnRoom& room) { return room.wrapped; });

    int shares = 0;
    for (const Column& column : columns) shares += share_of(column);
    std::vector<Span> spans(columns.size());
    int left = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (dropped[i]) {
            spans[i].dropped = true;
            continue;
        }
        const int share = share_of(columns[i]);
        const int extra = share > 0 ? spare * share / shares : 0;
        spare -= extra;
        shares -= share;
        spans[i] = {left, std::max(widths[i] + extra, 0)};
        left += spans[i].width + column_gap;
    }
    return spans;
}

const QLabel* as_label(const QLayoutItem& item) {
    return qobject_cast<const QLabel*>(item.widget());
}

int natural_height(const QLayoutItem& item) {
    // A size hint would shape the text, which is much of the cost of a long table.
    const QLabel* label = as_label(item);
    if (label && !label->wordWrap() && !label->text().contains('\n')) return label->fontMetrics().height();
    return item.sizeHint().height();
}

}  // namespace

CellLayout::CellLayout(const std::vector<Column>& columns, const std::vector<ColumnRoom>& rooms, QWidget* row)
    : QLayout(row), columns_(columns), rooms_(rooms) {
    setContentsMargins(table_row_padding, 0, table_row_padding, 0);
}

void CellLayout::add_cell(QWidget* cell) {
    if (!cell) {
        ++next_column_;
        return;
    }
    const Qt::Alignment alignment = columns_[next_column_].alignment | Qt::AlignVCenter;
    addWidget(cell);
    // Labels and containers fill their column; others, such as buttons and badges, keep their own size.
    if (auto* label = qobject_cast<QLabel*>(cell)) {
        if (alignment & Qt::AlignRight) label->setAlignment(alignment);
    } else if (!qobject_cast<Box*>(cell) && cell->metaObject() != &QWidget::staticMetaObject) {
        cells_.back().item->setAlignment(alignment);
    } else if (columns_[cells_.back().column].width > 0) {
        cells_.back().item->setAlignment(Qt::AlignVCenter);
    }
}

void CellLayout::paint_placeholders(QPainter& painter) const {
    const QRect inner = contentsRect();
    const std::vector<Span> spans = column_spans(columns_, rooms_, inner.width());
    painter.setFont(kit::font({.tabular = true}));
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        const bool has_cell = std::ranges::count(cells_, i, &Cell::column) > 0;
        if (has_cell || column.placeholder.isEmpty() || spans[i].width == 0) continue;
        painter.setPen(to_qcolor(column.placeholder_colour));
        painter.drawText(QRect(inner.left() + spans[i].left, inner.top(), spans[i].width, inner.height()),
                         column.alignment | Qt::AlignVCenter, column.placeholder);
    }
}

void CellLayout::addItem(QLayoutItem* item) {
    Q_ASSERT(next_column_ < columns_.size());
    cells_.push_back({std::unique_ptr<QLayoutItem>(item), next_column_++});
}

QLayoutItem* CellLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? cells_[index].item.get() : nullptr;
}

QLayoutItem* CellLayout::takeAt(int index) {
    if (!itemAt(index)) return nullptr;
    QLayoutItem* item = cells_[index].item.release();
    cells_.erase(cells_.begin() + index);
    return item;
}

bool CellLayout::hasHeightForWidth() const {
    return std::ranges::any_of(cells_, [](const Cell& cell) { return cell.item->hasHeightForWidth(); });
}

int CellLayout::heightForWidth(int width) const {
    const std::vector<Span> spans = column_spans(columns_, rooms_, width - padding());
    int height = 0;
    for (const auto& [item, column] : cells_) {
        height = std::max(height, item->hasHeightForWidth() ? item->heightForWidth(spans[column].width)
                                                            : natural_height(*item));
    }
    return height;
}

QSize CellLayout::sizeHint() const {
    QSize size(padding() - column_gap, 0);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        if (column.dispensable) continue;
        // A flexible column asks for nothing: at the least width it takes what is left.
        size.rwidth() +=
            (column.width > 0 && column.least_width > 0 ? rooms_[i].one_line : column.width) + column_gap;
    }
    for (const Cell& cell : cells_) size.setHeight(std::max(size.height(), natural_height(*cell.item)));
    return size;
}

void CellLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const std::vector<Span> spans = column_spans(columns_, rooms_, inner.width());
    for (const auto& [item, column] : cells_) {
        const QRect place(inner.left() + spans[column].left, inner.top(), spans[column].width,
                          inner.height());
        if (as_label(*item)) {
            item->widget()->setGeometry(place);  // The item would ask for its size hint.
        } else {
            item->setGeometry(place);
        }
    }
    if (!placed_ || spans.empty()) return;
    std::vector<std::size_t> dropped;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].dropped) dropped.push_back(i);
    }
    placed_(dropped,
            QRect(inner.left() + spans.back().left, inner.top(), spans.back().width, inner.height()));
}

}  // namespace halvorune::desktop::kit
