#include "desktop/screens/control/viewers/viewer_table.h"

#include <algorithm>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/status/sparkline.h"
#include "desktop/kit/text/format.h"
#include "desktop/screens/control/texts.h"

namespace halvorune::desktop::control {

using namespace kit;

namespace {

enum ColumnIndex { viewer_column, latency_column, connected_column, watching_column };

constexpr int row_height = 52;
constexpr double slow_above_ms = 150;

bool is_slow(std::optional<double> latency_ms) {
    return latency_ms > slow_above_ms;
}

void show_latency(Label* label, std::optional<double> latency_ms) {
    label->set_text(latency_text(latency_ms));
    label->set_colour(is_slow(latency_ms) ? colour::amber_text : colour::text);
}

Label* cell_label(const QString& text, ARGB colour, const QString& name) {
    return named(name, new Label(text, {.type = {13}, .colour = colour, .elide = true}));
}

class LatencyCell : public QWidget {
public:
    virtual void show_row(const ViewerRow& row) = 0;
};

// The latency on the selected Channel, and how it has gone.
class TrendCell : public LatencyCell {
public:
    TrendCell() {
        latency_->setFixedWidth(60);
        latency_->setToolTip("Glass to glass, the median of the last 2 s");
        auto* row = hbox(8, this);
        row->addWidget(latency_);
        row->addWidget(trend_);
        row->addStretch(1);
    }

    void show_row(const ViewerRow& row) override {
        show_latency(latency_, row.latency_ms);
        trend_->set_values(row.latency_history_ms);
        trend_->set_colour(is_slow(row.latency_ms) ? colour::amber : colour::muted);
    }

private:
    Label* latency_ =
        named("viewer_latency", new Label({}, {.type = {.px = 14, .weight = 600, .tabular = true}}));
    Sparkline* trend_ = named("viewer_sparkline", new Sparkline);
};

// One line for each Channel that the Viewer watches.
class PerChannelCell : public LatencyCell {
public:
    PerChannelCell() {
        setObjectName("viewer_latencies");
        vbox(2, this, {0, 6, 0, 6})->setAlignment(Qt::AlignVCenter);
    }

    void show_row(const ViewerRow& row) override {
        const std::size_t count = row.channel_latencies.size();
        for (; lines_.size() > count; lines_.pop_back()) delete lines_.back().row;
        while (lines_.size() < count) add_line();
        for (std::size_t i = 0; i < count; ++i) {
            lines_[i].name->set_text(row.channel_latencies[i].channel_name);
            show_latency(lines_[i].latency, row.channel_latencies[i].latency_ms);
        }
    }

private:
    struct Line {
        Row* row;
        Label* name;
        Label* latency;
    };

    void add_line() {
        auto* row = new Row(10);
        lines_.push_back({row, row->add(cell_label({}, colour::caption, "viewer_channel_name"), 1),
                          row->add(named("viewer_channel_latency", new Label({}, {.type = {13, 600}})))});
        layout()->addWidget(row);
    }

    std::vector<Line> lines_;
};

}  // namespace

// One row's widgets, which the table owns.
struct ViewerTable::Cells {
    Cells(const ViewerRow& row, bool one_channel)
        : membership_id(row.membership_id),
          latency(one_channel ? static_cast<LatencyCell*>(new TrendCell) : new PerChannelCell) {
        who->add_stretch();
        who->add(email);
        auto* details = who->add(new Row(8));
        who->add_stretch();
        details->add(code);
        details->add(platform, 1);
        platform->setToolTip("The Viewer's device");
        connected->setToolTip(one_channel ? "How long they have watched this Channel"
                                          : "How long they have been connected");
        deactivate->setToolTip("Stop their access now");
    }

    NewRow as_row() const {
        return {{who, latency, connected, watching, deactivate}, "viewer_" + membership_id, row_height};
    }

    void show_row(const ViewerRow& row, bool may_deactivate) const {
        email->set_text(text_or_dash(row.email));
        code->set_text(row.watermark_code);
        platform->set_text(row.platform);
        latency->show_row(row);
        connected->set_text(format_duration(row.connected_seconds));
        watching->set_text(row.watching);
        watching->set_colour(row.watching_muted ? colour::muted : colour::secondary);
        deactivate->setAccessibleName(QString("Deactivate %1").arg(email->full_text()));
        deactivate->setVisible(may_deactivate);
    }

    QString membership_id;
    Stack* who = new Stack(2);
    Label* email = named("viewer_email", cell_text({}, CellKind::emphasis));
    Label* code =
        named("viewer_code", new Label({}, {.type = {.px = 12, .letter_spacing = 0.04, .mono = true},
                                            .colour = colour::secondary}));
    Label* platform =
        named("viewer_where", new Label({}, {.type = {12}, .colour = colour::caption, .elide = true}));
    LatencyCell* latency;
    Label* connected = cell_label({}, colour::secondary, "viewer_connected");
    Label* watching = cell_label({}, colour::secondary, "viewer_channels");
    Button* deactivate = named("viewer_deactivate", new Button("Deactivate", {.size = ButtonSize::small}));
};

ViewerTable::ViewerTable(QWidget* parent)
    : DataTable(
          // Short of its e-mail addresses, so that the default window keeps what the Viewers also watch,
          // also where the headings' face is drawn a few per cent wider and the aside is left less room. In
          // the narrowest aside the Viewer keeps their Watermark code and the start of their e-mail beside a
          // latency heading on two lines.
          {{.title = "Viewer", .wanted_width = 130, .least_width = 100},
           {.title = "Latency ↓", .width = 168, .highlighted = true, .clickable = true, .least_width = 84},
           {.title = "Connected", .width = 104, .dispensable = true, .least_width = 80},
           {.title = "Watching", .width = 112, .dispensable = true, .least_width = 92},
           {.width = 96}},
          parent) {
    setObjectName("viewer_list");
    set_compact(true);
    set_scrolling(true);
    heading(latency_column)->setToolTip("Sort by latency");
    connect(this, &DataTable::heading_clicked, this, &ViewerTable::sort_flipped);
}

ViewerTable::~ViewerTable() = default;

void ViewerTable::set_headings(const ListView& view) {
    const bool one = view.is_one_channel();
    set_heading(latency_column,
                QString(one ? "Latency %1" : "Latency per Channel %1").arg(view.descending ? "↓" : "↑"));
    set_heading(connected_column, one ? "Watching for" : "Connected");
    set_heading(watching_column, one ? "Also watching" : "Watching");
}

void ViewerTable::draw_rows(std::span<const ViewerRow> rows, bool one_channel, bool may_deactivate) {
    rows = rows.first(std::min(rows.size(), most_rows_shown));
    const bool same_people =
        std::ranges::equal(rows, cells_, {}, &ViewerRow::membership_id, &Cells::membership_id);
    if (std::exchange(one_channel_, one_channel) != one_channel || !same_people) rebuild(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) cells_[i].show_row(rows[i], may_deactivate);
}

void ViewerTable::rebuild(std::span<const ViewerRow> rows) {
    cells_.clear();
    std::vector<NewRow> fresh;
    for (const ViewerRow& row : rows) {
        const Cells& cells = cells_.emplace_back(row, one_channel_);
        connect(cells.deactivate, &Button::clicked, this,
                [this, id = row.membership_id] { emit deactivate_requested(id); });
        fresh.push_back(cells.as_row());
    }
    replace_rows(fresh);
}

}  // namespace halvorune::desktop::control
