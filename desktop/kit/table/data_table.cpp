#include "desktop/kit/table/data_table.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <optional>
#include <utility>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/focus_chain.h"
#include "desktop/kit/messages/empty_state.h"
#include "desktop/kit/style/surface.h"
#include "desktop/kit/table/cell_layout.h"
#include "desktop/kit/table/table_parts.h"
#include "desktop/kit/text/tool_tip.h"

namespace halvorune::desktop::kit {

namespace {

constexpr int header_height = 40;
constexpr int compact_header_height = 34;
constexpr char column_property[] = "table_column";

// The least width at which the label, wrapping as it draws, keeps its text on one line. Measuring the text
// alone is a pixel or two short where the system's font engine lays the line out wider than it measures it.
int one_line_width(const QLabel& label) {
    const int text = label.fontMetrics().horizontalAdvance(label.text()) + 1;  // For fractional advances.
    const int line = label.heightForWidth(2 * text + 100);
    const int most = text + text / 20 + 2;
    int width = text;
    while (width < most && label.heightForWidth(width) > line) ++width;
    return width;
}

// The least width at which the label, wrapping, is no taller than `height`, between `least` and `most`.
int wrapped_width(const QLabel& label, int least, int most, int height) {
    // A wider label never takes more lines.
    while (least < most) {
        const int middle = least + (most - least) / 2;
        if (label.heightForWidth(middle) <= height) {
            most = middle;
        } else {
            least = middle + 1;
        }
    }
    return most;
}

TextStyle cell_style(CellKind kind) {
    switch (kind) {
        case CellKind::primary: return {.elide = true};
        case CellKind::secondary: return {.colour = colour::secondary, .elide = true};
        case CellKind::strong: return {.type = {.weight = 600, .tabular = true}, .elide = true};
        case CellKind::emphasis: return {.type = {.weight = 500, .tabular = true}, .elide = true};
        case CellKind::identifier: return {.type = {.letter_spacing = 0.05, .mono = true}};
        case CellKind::figure: return {.alignment = Qt::AlignRight | Qt::AlignVCenter};
    }
    return {};
}

bool is_press(const QEvent* event) {
    if (event->type() == QEvent::KeyPress) return is_activation_key(*static_cast<const QKeyEvent*>(event));
    // Qt reports the second of two quick presses as a double click.
    const bool mouse =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    return mouse && static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

constexpr std::size_t rows_per_group = 64;
constexpr Slices::Limits row_slices{.most = 100};

std::vector<DataTable::NewRow> make_rows(const DataTable::RowMaker& make, std::size_t from, std::size_t to) {
    std::vector<DataTable::NewRow> rows;
    for (std::size_t index = from; index < to; ++index) rows.push_back(make(index));
    return rows;
}

// Showing or hiding a row lays all of them out at once, unless the layouts are switched off meanwhile.
class LayoutPause {
public:
    explicit LayoutPause(std::vector<QLayout*> layouts) : layouts_(std::move(layouts)) {
        for (QLayout* layout : layouts_) layout->setEnabled(false);
    }
    ~LayoutPause() {
        for (QLayout* layout : layouts_) {
            layout->setEnabled(true);
            layout->invalidate();
        }
    }
    Q_DISABLE_COPY_MOVE(LayoutPause)

private:
    std::vector<QLayout*> layouts_;
};

}  // namespace

Label* cell_text(const QString& text, CellKind kind) {
    return new Label(text, cell_style(kind));
}

DataTable::DataTable(std::vector<Column> columns, QWidget* parent)
    : QFrame(parent),
      columns_(std::move(columns)),
      header_(named("table_header", new HeaderRow(this))),
      left_out_(named("table_left_out", new SectionLabel({}, header_, true))),
      rows_container_(named("table_rows", new QWidget(this))),
      rows_layout_(new RowsColumn(rows_container_)),
      slices_(row_slices, [this](std::size_t most) { return add_waiting_rows(most); }),
      empty_state_(named("table_empty", new EmptyState({}, {}, Icon::none, this))) {
    setObjectName("table");
    header_->setFixedHeight(header_height);
    auto* cells = new CellLayout(columns_, rooms_, header_);
    for (const Column& column : columns_) add_heading(column, cells);
    for (const Column& column : columns_) rooms_.push_back({column.least_width, column.least_width});
    for (std::size_t i = 0; i < columns_.size(); ++i) keep_heading_whole(i);
    left_out_->set_colour(colour::muted);
    left_out_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    left_out_->hide();
    cells->on_placed(
        [this](const std::vector<std::size_t>& dropped, const QRect& last) { show_left_out(dropped, last); });
    auto* header_line = named("table_header_line", new QFrame(this));
    header_line->setFixedHeight(1);
    rows_layout_->setAlignment(Qt::AlignTop);
    // The rows stand from the top, and each repaints itself when it moves or changes: without this, every
    // batch of rows that makes the list longer would repaint all of it that shows.
    rows_container_->setAttribute(Qt::WA_StaticContents);

    auto* parts = vbox(0, this, {1, 1, 1, 1});
    parts->addWidget(header_);
    parts->addWidget(header_line);
    parts->addWidget(rows_container_);
    parts->addWidget(empty_state_);
    empty_state_->hide();
}

std::vector<TableRow*> DataTable::add_rows(const std::vector<NewRow>& rows) {
    slices_.stop();
    waiting_ = {};
    if (!rows.empty()) group_for(rows_.size() + rows.size() - 1);
    const LayoutPause pause(row_layouts(rows_.size()));
    std::vector<TableRow*> added;
    added.reserve(rows.size());
    for (const NewRow& content : rows)
        added.push_back(make_row(content, group_for(rows_.size() + added.size())));
    // Rows made after the window has shown would come last for Tab.
    const std::vector<QWidget*> made(added.begin(), added.end());
    if (rows_.empty()) last_stop_ = nullptr;
    last_stop_ = last_stop_
                     ? chain_made_after(last_stop_, made)
                     : chain_after(rows_.empty() ? static_cast<QWidget*>(header_) : rows_.back(), made);
    rows_.insert(rows_.end(), added.begin(), added.end());
    rows_changed();
    return added;
}

TableRow* DataTable::add_row(const std::vector<QWidget*>& cells, const QString& name, int min_height) {
    return add_rows({{cells, name, min_height}}).front();
}

void DataTable::replace_rows(const std::vector<NewRow>& rows) {
    // Else the focus would hop from row to vanishing row, and the page would scroll after it.
    if (rows_container_->isAncestorOf(window()->focusWidget())) setFocus();
    while (rows_layout_->count() > 0) delete rows_layout_->takeAt(rows_layout_->count() - 1);
    rows_.clear();
    for (QWidget* group : std::exchange(groups_, {})) {
        group->hide();
        group->deleteLater();
    }
    last_visible_ = nullptr;
    add_rows(rows);
}

void DataTable::replace_rows_in_slices(std::size_t count, RowMaker make) {
    waiting_ = {.make = std::move(make), .count = count, .replaces = true};
    slices_.start();
}

std::size_t DataTable::add_waiting_rows(std::size_t most) {
    Waiting waiting = std::exchange(waiting_, {});
    const std::size_t end = std::min(waiting.count, waiting.next + most);
    const std::vector<NewRow> rows = make_rows(waiting.make, waiting.next, end);
    if (waiting.replaces) {
        replace_rows(rows);
    } else {
        add_rows(rows);
    }
    waiting.next = end;
    waiting.replaces = false;
    const std::size_t left = waiting.count - end;
    if (left > 0) waiting_ = std::move(waiting);
    return left;
}

void DataTable::set_interactive(bool interactive) {
    interactive_ = interactive;
    for (TableRow* row : rows_) {
        if (interactive) {
            make_activatable(row);
        } else {
            row->set_activation({});
        }
    }
}

void DataTable::make_activatable(QWidget* widget) {
    if (auto* row = qobject_cast<TableRow*>(widget))
        row->set_activation([this, row] { emit activated(row); });
}

void DataTable::set_row_hidden(QWidget* row, bool hidden) {
    if (!qobject_cast<TableRow*>(row) || row->isHidden() == hidden) return;
    const LayoutPause pause({rows_layout_, row->parentWidget()->layout()});
    row->setHidden(hidden);
    rows_changed();
}

void DataTable::filter_rows(const std::function<bool(std::size_t index)>& keep) {
    std::optional<LayoutPause> pause;
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const bool hidden = !keep(index);
        if (rows_[index]->isHidden() == hidden) continue;
        if (!pause) pause.emplace(row_layouts());
        rows_[index]->setHidden(hidden);
    }
    if (pause) rows_changed();
}

void DataTable::set_row_dimmed(QWidget* widget, RowLook look) {
    if (auto* row = qobject_cast<TableRow*>(widget)) row->set_look(look.selected, look.dimmed);
}

void DataTable::set_compact(bool compact) {
    if (std::exchange(compact_, compact) == compact) return;
    header_->setFixedHeight(compact ? compact_header_height : header_height);
    for (std::size_t i = 0; i < columns_.size(); ++i) keep_heading_whole(i);
    columns_changed();
    update();
}

void DataTable::set_empty_text(const QString& text) {
    empty_state_->set_text(text, {});
    empty_state_->setVisible(!last_visible_ && !text.isEmpty());
}

void DataTable::set_scrolling(bool scrolling) {
    if (scrolling == (scroll_ != nullptr)) return;
    if (!scrolling) {
        delete layout()->replaceWidget(scroll_, scroll_->takeWidget());
        delete std::exchange(scroll_, nullptr);
        return;
    }
    scroll_ = named("table_scroll", new RowsScroll(this));
    delete layout()->replaceWidget(rows_container_, scroll_);
    scroll_vertically(scroll_, rows_container_);
    setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    // The headings stay above their cells when the scroll bar takes room.
    const QScrollBar* bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, header_, [this, bar](int, int maximum) {
        header_->layout()->setContentsMargins(
            table_row_padding, 0, table_row_padding + (maximum > 0 ? bar->sizeHint().width() : 0), 0);
    });
}

void DataTable::ensure_visible(QWidget* widget) {
    if (!scroll_ || !widget) return;
    // Rows that were only just added have no place yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(scroll_, QEvent::LayoutRequest);
    scroll_->ensureWidgetVisible(widget, 0, 0);
}

Label* DataTable::heading(int column) const {
    return column >= 0 && column < std::ssize(headings_) ? headings_[column] : nullptr;
}

QString DataTable::heading_text(int column) const {
    return heading(column) ? heading(column)->full_text() : QString();
}

void DataTable::set_heading(int column, const QString& text) {
    Label* label = heading(column);
    if (!label || label->full_text() == text) return;
    label->set_text(text);
    keep_heading_whole(static_cast<std::size_t>(column));
    columns_changed();
}

void DataTable::keep_heading_whole(std::size_t column) {
    if (column >= rooms_.size()) return;  // Still being built.
    const Column& shape = columns_[column];
    if (shape.width <= 0 || shape.least_width <= 0) return;
    const QLabel& heading = *headings_[column];
    const int one_line = std::clamp(one_line_width(heading), shape.least_width, shape.width);
    rooms_[column] = {one_line,
                      wrapped_width(heading, shape.least_width, one_line, header_->minimumHeight())};
}

void DataTable::columns_changed() {
    // Every row lays its cells out by the same columns.
    header_->layout()->invalidate();
    for (TableRow* row : rows_) row->layout()->invalidate();
}

void DataTable::show_left_out(const std::vector<std::size_t>& dropped, const QRect& last_column) {
    left_out_->setVisible(!dropped.empty());
    if (dropped.empty()) return;
    QStringList names;
    for (const std::size_t column : dropped) names.append(heading_text(static_cast<int>(column)));
    const QString which =
        names.size() == 1
            ? names.front()
            : QString("%1 and %2").arg(names.sliced(0, names.size() - 1).join(", "), names.back());
    const QString tip = QString("%1 %2 in a wider window").arg(which, names.size() == 1 ? "shows" : "show");
    left_out_->set_text(QString("+%1").arg(names.size()));
    set_plain_tool_tip(left_out_, tip);
    left_out_->setAccessibleName(tip);
    // At the end of the last column, which holds the rows' actions and has no heading.
    const int width = left_out_->sizeHint().width();
    left_out_->setGeometry(last_column.right() + 1 - width, last_column.top(), width, last_column.height());
    left_out_->raise();
}

bool DataTable::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        const auto heading = std::ranges::find(headings_, watched);
        if (heading != headings_.end()) {
            keep_heading_whole(static_cast<std::size_t>(heading - headings_.begin()));
            columns_changed();
        }
        return false;
    }
    const QVariant column = watched->property(column_property);
    if (!column.isValid()) return false;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool keyboard = event->type() == QEvent::FocusIn &&
                              is_keyboard_focus(static_cast<const QFocusEvent*>(event)->reason());
        header_->set_ringed(keyboard ? static_cast<QLabel*>(watched) : nullptr);
        return false;
    }
    if (!is_press(event)) return false;
    if (event->type() != QEvent::KeyPress) header_->set_ringed(nullptr);
    emit heading_clicked(column.toInt());
    return true;
}

void DataTable::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int below_header = header_->height() + 1;
    if (compact_) {
        for (const int y : {0, below_header}) painter.fillRect(0, y, width(), 1, to_qcolor(colour::raised));
    } else {
        paint_surface(&painter, rect(), 12, colour::surface, colour::line);
        painter.fillRect(1, below_header, width() - 2, 1, to_qcolor(colour::line));
    }
}

void DataTable::add_heading(const Column& column, CellLayout* cells) {
    auto* label = new SectionLabel(column.title, header_, true);
    label->setWordWrap(true);
    if (column.highlighted) label->set_colour(colour::cyan);
    if (column.clickable) {
        label->setCursor(Qt::PointingHandCursor);
        label->setFocusPolicy(Qt::StrongFocus);
        label->setProperty(column_property, static_cast<int>(headings_.size()));
    }
    // Also for the heading's font, by which its column's least width is measured.
    label->installEventFilter(this);
    headings_.push_back(label);
    cells->add_cell(label);
}

QWidget* DataTable::group_for(std::size_t index) {
    while (groups_.size() <= index / rows_per_group) {
        auto* group = new QWidget(rows_container_);
        new RowsColumn(group);
        group->setAttribute(Qt::WA_StaticContents);
        rows_layout_->addWidget(group);
        group->show();
        groups_.push_back(group);
    }
    return groups_[index / rows_per_group];
}

std::vector<QLayout*> DataTable::row_layouts(std::size_t from) const {
    std::vector<QLayout*> layouts{rows_layout_};
    for (std::size_t group = from / rows_per_group; group < groups_.size(); ++group)
        layouts.push_back(groups_[group]->layout());
    return layouts;
}

TableRow* DataTable::make_row(const NewRow& content, QWidget* group) {
    auto* row = named(content.name, new TableRow(group));
    row->set_least_height(content.min_height);
    auto* cells = new CellLayout(columns_, rooms_, row);
    for (std::size_t i = 0; i < std::min(columns_.size(), content.cells.size()); ++i)
        cells->add_cell(content.cells[i]);
    if (interactive_) make_activatable(row);
    static_cast<QBoxLayout*>(group->layout())->addWidget(row);
    // Showing lays the cells out, and at the default width every text would first be cut short.
    row->resize(rows_container_->width(), content.min_height);
    row->setHidden(content.hidden);
    return row;
}

void DataTable::rows_changed() {
    const auto last =
        std::find_if(rows_.rbegin(), rows_.rend(), [](const TableRow* row) { return !row->isHidden(); });
    if (last_visible_) last_visible_->set_last(false);
    last_visible_ = last == rows_.rend() ? nullptr : *last;
    if (last_visible_) last_visible_->set_last(true);
    empty_state_->setVisible(!last_visible_ && !empty_state_->title().isEmpty());
    if (scroll_) scroll_->rows_changed();
}

}  // namespace halvorune::desktop::kit
