#include "desktop/screens/viewers/viewer_table.h"

#include <algorithm>
#include <utility>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/status/badge.h"
#include "desktop/kit/text/format.h"
#include "desktop/kit/text/tool_tip.h"

namespace halvorune::desktop::viewers {

using kit::CellKind;

namespace {

constexpr int row_height = 52;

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

QString status_word(const Viewer& viewer) {
    return viewer.active ? "Active" : "Deactivated";
}

kit::Tone status_tone(const Viewer& viewer) {
    return viewer.active ? kit::Tone::cyan : kit::Tone::outline;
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
    waiting_.assign(all.begin(), all.end());
    slices_.start();
}

std::size_t ViewerTable::build_rows(std::size_t most) {
    std::vector<NewRow> contents;
    while (!waiting_.empty() && contents.size() < most) {
        contents.push_back(make_row(waiting_.front()));
        waiting_.pop_front();
    }
    if (!contents.empty()) add_rows(contents);
    return waiting_.size();
}

kit::DataTable::NewRow ViewerTable::make_row(const Viewer& viewer) {
    // Made with their texts, which they would otherwise measure twice.
    const Row row{.viewer = viewer,
                  .email = kit::cell_text(viewer.email),
                  .code = kit::cell_text(viewer.watermark_code, CellKind::identifier),
                  .status = new kit::Badge(status_word(viewer), status_tone(viewer)),
                  .action = new kit::Button(action_offer(viewer, can_reactivate_).text,
                                            {.size = kit::ButtonSize::small, .emphasis = !viewer.active})};
    connect(row.action, &kit::Button::clicked, this, [this, id = viewer.id] { emit action_clicked(id); });
    fill_row(row);
    row_of_.insert(viewer.id, records_.size());
    records_.push_back(row);
    return {.cells = {row.email, row.code, row.status, nullptr, nullptr, nullptr, row.action},
            .name = viewer.id,
            .min_height = row_height,
            .hidden = !shown_ids_.contains(viewer.id)};
}

void ViewerTable::fill_row(const Row& row) const {
    const Viewer& viewer = row.viewer;
    kit::set_plain_tool_tip(row.email, email_tip(viewer));
    row.email->set_text(viewer.email);
    row.code->set_text(viewer.watermark_code);
    colour_code(row);
    row.status->set_text(status_word(viewer));
    row.status->set_tone(status_tone(viewer));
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
