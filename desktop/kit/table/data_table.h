// A heading row over rows of cell widgets. It is no model view and never sorts: its owner clears and
// refills it when the data or the order changes. UI thread only.
#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>
#include <vector>

#include "desktop/core/slices.h"
#include "desktop/kit/table/table_row.h"
#include "desktop/kit/text/label.h"

class QVBoxLayout;

namespace halvorune::desktop::kit {

class CellLayout;
class EmptyState;
class HeaderRow;
class RowsScroll;

enum class CellKind : std::uint8_t {
    primary = 0,
    secondary = 1,
    strong = 2,
    emphasis = 3,
    identifier = 4,
    figure = 5
};

Label* cell_text(const QString& text, CellKind kind = CellKind::primary);

class DataTable : public QFrame {
    Q_OBJECT

public:
    struct Column {
        QString title;
        int width = 0;  // 0: flexible, with a share of `stretch`.
        int stretch = 1;
        Qt::Alignment alignment = Qt::AlignLeft;
        bool highlighted = false;
        bool clickable = false;
        // A table that is too narrow to give its flexible columns their `wanted_width` narrows fixed columns
        // that have a `least_width` towards it, from the right, and then the flexible ones towards theirs;
        // only where that can't make the room does it drop dispensable columns, from the right. Those are
        // fixed, and hold at most labels. A fixed column narrows no further than its heading's one line
        // until the flexible columns, all with a least width, would be narrower than theirs: then it
        // narrows on towards its own, its heading taking more lines. Then the flexible ones give way further.
        int wanted_width = 0;
        bool dispensable = false;
        int least_width = 0;
        // Painted where a row has no cell, which in a long table is far cheaper than a label each.
        QString placeholder;
        ARGB placeholder_colour = colour::secondary;
    };

    // How far a column with a least width narrows: first no further than its heading on one line, then as
    // far as its heading still fits the heading row. Both are the least width for a flexible column.
    struct ColumnRoom {
        int one_line = 0;
        int wrapped = 0;
    };

    struct NewRow {
        std::vector<QWidget*> cells;  // The table takes them over; a null one leaves its column empty.
        QString name;
        int min_height = 0;
        bool hidden = false;  // Made hidden, which costs far less than showing it and hiding it again.
    };

    struct RowLook {
        bool selected = false;
        bool dimmed = false;
    };

    explicit DataTable(std::vector<Column> columns, QWidget* parent = nullptr);

    // Rows get their geometry on the return to the event loop, all in one pass.
    std::vector<TableRow*> add_rows(const std::vector<NewRow>& rows);
    TableRow* add_row(const std::vector<QWidget*>& cells, const QString& name, int min_height);
    // The rows are deleted later, so a row's own handler may call this.
    void clear() { replace_rows({}); }
    // The table is never empty in between, so it keeps its height and its scroll position.
    void replace_rows(const std::vector<NewRow>& rows);
    using RowMaker = std::function<NewRow(std::size_t index)>;
    // As `replace_rows` with the `count` rows that `make` gives, which are made a slice at a time, so that
    // the window answers meanwhile: the first slice at once, the others later, unless the rows are replaced
    // or added to first.
    void replace_rows_in_slices(std::size_t count, RowMaker make);
    const std::vector<TableRow*>& rows() const { return rows_; }

    // Rows take the focus and emit `activated`.
    void set_interactive(bool interactive);
    void make_activatable(QWidget* row);
    void set_row_hidden(QWidget* row, bool hidden);
    // Shows the rows whose index `keep` accepts and hides the others, in one pass.
    void filter_rows(const std::function<bool(std::size_t index)>& keep);
    void set_row_dimmed(QWidget* row, RowLook look);

    // Flat, without the card, and with a lower heading row.
    void set_compact(bool compact);
    // Shown while no row is visible.
    void set_empty_text(const QString& text);
    EmptyState* empty_state() const { return empty_state_; }
    // The rows scroll under the headings, instead of with the page.
    void set_scrolling(bool scrolling);
    void ensure_visible(QWidget* widget);

    // Null, empty or without effect when there is no such column.
    Label* heading(int column) const;
    // At the end of the heading row while columns are left out for want of room: how many, with their
    // headings in its tool tip.
    Label* left_out_marker() const { return left_out_; }
    QString heading_text(int column) const;
    void set_heading(int column, const QString& text);

signals:
    void activated(QWidget* row);
    void heading_clicked(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void add_heading(const Column& column, CellLayout* cells);
    // A fixed column narrows no further than its heading's one line, and then no further than its heading
    // still fits the heading row on more lines.
    void keep_heading_whole(std::size_t column);
    void columns_changed();
    void show_left_out(const std::vector<std::size_t>& dropped, const QRect& last_column);
    TableRow* make_row(const NewRow& content, QWidget* group);
    // The group that the row at this index joins, made with those before it when they are missing.
    QWidget* group_for(std::size_t index);
    // Those of the groups from the one that holds the row at `from` on.
    std::vector<QLayout*> row_layouts(std::size_t from = 0) const;
    void rows_changed();
    std::size_t add_waiting_rows(std::size_t most);

    std::vector<Column> columns_;
    std::vector<ColumnRoom> rooms_;
    std::vector<Label*> headings_;
    HeaderRow* header_;
    Label* left_out_;
    QWidget* rows_container_;
    QVBoxLayout* rows_layout_;
    // The rows, a run of them in each, so that a row that is painted has few siblings to look past.
    std::vector<QWidget*> groups_;
    struct Waiting {
        RowMaker make;
        std::size_t next = 0;
        std::size_t count = 0;
        bool replaces = false;  // The first of them take the place of the rows there are.
    } waiting_;
    Slices slices_;
    RowsScroll* scroll_ = nullptr;
    EmptyState* empty_state_;
    std::vector<TableRow*> rows_;
    QPointer<QWidget> last_stop_;  // Of the rows, for Tab: those made next follow it.
    TableRow* last_visible_ = nullptr;
    bool compact_ = false;
    bool interactive_ = false;
};

}  // namespace halvorune::desktop::kit
