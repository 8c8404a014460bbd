#include "desktop/screens/viewers/viewer_table.h"

#include <algorithm>
#include <utility>

#include "desktop/core/timing.h"
#include "desktop/kit/controls/button.h"
#include "desktop/kit/status/badge.h"
#include "desktop/kit/text/format.h"
#include "desktop/kit/text/tool_tip.h"

namespace halvorune::desktop::viewers {

using kit::CellKind;

namespace {

constexpr int row_height = 52;
// Made in some tens of milliseconds.
constexpr std::size_t rows_per_slice = 200;

std::vector<kit::DataTable::Column> viewer_columns() {
    // The service does not report connections, last visits or minutes.
    const QString unknown = "—";
    // The narrowed widths still hold each heading on one line, so that a 1280 window keeps every column.
    return {
        {.title = "Email", .wanted_width = 180},
        {.title = "Watermark code", .width = 140, .least_width = 122},
        {.title = "Status", .width = 120, .least_width = 100},
        {.title = "Connection", .width = 130, .dispensable = true, .least_width = 88, .placeholder = unknown},
        {.title = "Last seen", .width = 160, .dispensable = true, .least_width = 80, .placeholder = unknown},
        {.title = minutes_caption(),
         .width = 172,  // Its heading on one line.
         .alignment = Qt::AlignRight,
         .dispensable = true,
         .placeholder = unknown,
         .placeholder_colour = kit::colour::text},
        {.width = 130, .alignment = Qt::AlignRight, .least_width = 96}};
}

QString email_tip(const Viewer& viewer) {
    const QString added = kit::format_date(viewer.created_at);
    return added.isEmpty() ? viewer.email : QString("%1\nAdded %2").arg(viewer.email, added);
}

QString status_tip(const Viewer& viewer) {
    return viewer.active || format_time(viewer.deactivated_at).isEmpty() ? QString() : status_text(viewer);
}

}  // namespace

ViewerTable::ViewerTable(QWidget* parent) : DataTable(viewer_columns(), parent) {
    setObjectName("viewers_table");
    set_scrolling(true);
    connect_single_shot(slice_timer_, this, &ViewerTable::build_slice);
}

void ViewerTable::set_viewers(const Viewers& all, const Viewers& shown) {
    shown_ids_.clear();
    for (const Viewer& viewer : shown) shown_ids_.insert(viewer.id);
    if (!lists(all)) rebuild(all);
    for (std::size_t index = 0; index < all.size(); ++index) {
        if (index >= records_.size()) {
            waiting_[index - records_.size()] = all[index];
            continue;
        }
        Row& row = records_[index];
        if (row.viewer == all[index]) continue;
        row.viewer = all[index];
        fill_row(row);
    }
    filter_rows([&](std::size_t index) { return shown_ids_.contains(records_[index].viewer.id); });
}

bool ViewerTable::lists(const Viewers& all) const {
    if (all.size() != records_.size() + waiting_.size()) return false;
    for (std::size_t index = 0; index < all.size(); ++index) {
        const Viewer& listed =
            index < records_.size() ? records_[index].viewer : waiting_[index - records_.size()];
        if (listed.id != all[index].id) return false;
    }
    return true;
}

void ViewerTable::set_can_reactivate(bool can_reactivate) {
    if (std::exchange(can_reactivate_, can_reactivate) == can_reactivate) return;
    for (const Row& row : records_) fill_action(row);
}

void ViewerTable::set_code_highlight(const QString& digits) {
    if (std::exchange(code_highlight_, digits) == digits) return;
    for (const Row& row : records_) colour_code(row);
}

void ViewerTable::set_marked(const QString& viewer_id) {
    if (viewer_id == marked_) return;
    mark_row(false);
    marked_ = viewer_id;
    mark_row(true);
}

const Viewer* ViewerTable::shown_viewer(const QString& viewer_id) const {
    const auto found = row_of_.constFind(viewer_id);
    return found == row_of_.cend() || rows()[*found]->isHidden() ? nullptr : &records_[*found].viewer;
}

void ViewerTable::rebuild(const Viewers& all) {
    clear();
    records_.clear();
    row_of_.clear();
    waiting_ = all;
    slice_timer_.stop();
    build_slice();
}

void ViewerTable::build_slice() {
    const auto slice_end = waiting_.begin() + std::ptrdiff_t(std::min(waiting_.size(), rows_per_slice));
    std::vector<NewRow> contents;
    for (auto viewer = waiting_.begin(); viewer != slice_end; ++viewer) contents.push_back(make_row(*viewer));
    waiting_.erase(waiting_.begin(), slice_end);
    add_rows(contents);
    filter_rows([&](std::size_t index) { return shown_ids_.contains(records_[index].viewer.id); });
    mark_row(true);
    if (!waiting_.empty()) slice_timer_.start();
}

kit::DataTable::NewRow ViewerTable::make_row(const Viewer& viewer) {
    const Row row{.viewer = viewer,
                  .email = kit::cell_text({}),
                  .code = kit::cell_text({}, CellKind::identifier),
                  .status = new kit::Badge({}, kit::Tone::cyan),
                  .action = new kit::Button({}, {.size = kit::ButtonSize::small})};
    connect(row.action, &kit::Button::clicked, this, [this, id = viewer.id] { emit action_clicked(id); });
    fill_row(row);
    row_of_.insert(viewer.id, records_.size());
    records_.push_back(row);
    return {{row.email, row.code, row.status, nullptr, nullptr, nullptr, row.action}, viewer.id, row_height};
}

void ViewerTable::fill_row(const Row& row) const {
    const Viewer& viewer = row.viewer;
    kit::set_plain_tool_tip(row.email, email_tip(viewer));
    row.email->set_text(viewer.email);
    row.code->set_text(viewer.watermark_code);
    colour_code(row);
    row.status->set_text(viewer.active ? "Active" : "Deactivated");
    row.status->set_tone(viewer.active ? kit::Tone::cyan : kit::Tone::outline);
    kit::set_plain_tool_tip(row.status, status_tip(viewer));
    fill_action(row);
}

void ViewerTable::fill_action(const Row& row) const {
    const ActionOffer offer = action_offer(row.viewer, can_reactivate_);
    row.action->setText(offer.text);
    row.action->set_emphasis(!row.viewer.active);
    row.action->setEnabled(offer.enabled);
    kit::set_plain_tool_tip(row.action, offer.tool_tip);
}

void ViewerTable::colour_code(const Row& row) const {
    const bool highlighted =
        !code_highlight_.isEmpty() && row.viewer.watermark_code.contains(code_highlight_);
    row.code->set_colour(highlighted ? kit::colour::cyan_text : kit::colour::text);
}

void ViewerTable::mark_row(bool marked) {
    if (const auto found = row_of_.constFind(marked_); found != row_of_.cend())
        set_row_dimmed(rows()[*found], {.selected = marked});
}

}  // namespace halvorune::desktop::viewers
