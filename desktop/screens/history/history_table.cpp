/*
 * Keeps one row for each Broadcast it is given and writes the cells' texts in place on every call.
 * set_broadcasts() compares the ids on show with the new list: when the rows match its beginning,
 * only the rest is appended, otherwise all rows are cleared and built again. The rows and cells_
 * must stay in step, as texts are written through the pointers that cells_ holds by Broadcast id.
 * The id is also a property of the row widget, which leads from a pressed or focused row back to
 * its Broadcast.
 */
#include "desktop/screens/history/history_table.h"

#include <algorithm>
#include <span>

#include "desktop/kit/icons/icons.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/text/format.h"

namespace halvorune::desktop::history {

using kit::CellKind;
using kit::named;

namespace {

constexpr int row_height = 52;
constexpr char id_property[] = "broadcast_id";

std::vector<kit::DataTable::Column> history_columns() {
    // A narrow window gives up the streamer, whom the detail page names, before the title.
    return {{.title = "Broadcast", .wanted_width = 160},
            {.title = "Channel", .width = 100},
            {.title = "Streamer", .width = 220, .dispensable = true},
            {.title = "Started", .width = 160, .least_width = 120},
            {.title = "Duration", .width = 100},
            {.title = "Viewers", .width = 110, .alignment = Qt::AlignRight, .least_width = 70},
            {.width = 24}};
}

QString id_of(const QWidget* row) {
    return row->property(id_property).toString();
}

}  // namespace

HistoryTable::HistoryTable() : DataTable(history_columns()) {
    set_interactive(true);
    connect(this, &DataTable::activated, this, [this](const QWidget* row) { emit opened(id_of(row)); });
}

void HistoryTable::set_broadcasts(const std::vector<Broadcast>& broadcasts, const ChannelNames& channel_names,
                                  const QDateTime& now) {
    // Appending leaves the existing rows alone, so only a rebuild has a focus to carry over.
    const QString focused_id = is_start_of(broadcasts) ? QString() : clear_rows();
    append_rows(broadcasts);
    // Old rows are written again too: titles, Channel names, figures and `now` can change while
    // the ids stay the same.
    for (const Broadcast& broadcast : broadcasts) {
        const Cells& cells = cells_[broadcast.id];
        const std::optional<qint64> seconds = duration_seconds(broadcast);
        cells.title->set_text(broadcast.title);
        cells.channel->set_text(channel_names.value(broadcast.channel_id));
        cells.streamer->set_text(broadcast.streamer);
        cells.started->set_text(started_text(broadcast.started_at, now));
        cells.duration->set_text(seconds ? kit::format_duration(*seconds) : QString());
        cells.viewers->set_text(count_text(broadcast.viewers));
        cells.row->setAccessibleName(QString("Open %1").arg(broadcast.title));
    }
    focus_row(focused_id);
}

void HistoryTable::focus_row(const QString& id) {
    // value() gives an entry with a null row for an unknown id, where operator[] would insert one.
    if (kit::TableRow* row = cells_.value(id).row) row->setFocus();
}

bool HistoryTable::is_start_of(const std::vector<Broadcast>& broadcasts) const {
    // The comparison stops at the first differing id or at the end of the shorter list, so
    // reaching the end of the rows means that each of them matched. Rows A, B are a start of A, B,
    // C, but not of B, C or of A alone. An empty table is a start of any list.
    return std::ranges::mismatch(rows(), broadcasts, {}, id_of, &Broadcast::id).in1 == rows().end();
}

// Gives the id of the row that had the focus.
QString HistoryTable::clear_rows() {
    const auto focused = std::ranges::find_if(rows(), &QWidget::hasFocus);
    QString id = focused == rows().end() ? QString() : id_of(*focused);
    clear();
    // Goes together with the rows, or set_broadcasts() could write through pointers to rows that
    // are gone. The id was read before for the same reason.
    cells_.clear();
    return id;
}

void HistoryTable::append_rows(const std::vector<Broadcast>& broadcasts) {
    // Relies on the rows being a start of the list, which set_broadcasts() ensures. The row count
    // is then the index of the first Broadcast without a row: with 50 rows and 75 Broadcasts, 50
    // to 74 are added.
    std::size_t index = rows().size();
    if (index == broadcasts.size()) return;
    std::vector<NewRow> contents;
    for (const Broadcast& broadcast : std::span(broadcasts).subspan(index))
        contents.push_back(make_row(broadcast.id));
    for (kit::TableRow* row : add_rows(contents)) {
        const QString& id = broadcasts[index++].id;
        row->setProperty(id_property, id);
        // make_row() has already entered the labels under this id; `row` stays null until here.
        cells_[id].row = row;
    }
}

kit::DataTable::NewRow HistoryTable::make_row(const QString& id) {
    const auto cell = [](const char* name, CellKind kind) { return named(name, kit::cell_text({}, kind)); };
    const Cells& cells = cells_[id] = {.title = cell("title", CellKind::emphasis),
                                       .channel = cell("channel", CellKind::secondary),
                                       .streamer = cell("streamer", CellKind::secondary),
                                       .started = cell("started", CellKind::secondary),
                                       .duration = cell("duration", CellKind::primary),
                                       .viewers = cell("viewers", CellKind::figure)};
    cells.viewers->setToolTip("Viewers who watched it");
    auto* open = named("open", new kit::IconView(kit::Icon::chevron_right, 12, kit::colour::caption));
    open->setToolTip("Open");
    return {{cells.title, cells.channel, cells.streamer, cells.started, cells.duration, cells.viewers, open},
            "broadcast_" + id,
            row_height};
}

}  // namespace halvorune::desktop::history
