#include "desktop/screens/channels/channel_table.h"

#include <QTimer>

#include <optional>
#include <utility>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/status/badge.h"
#include "desktop/kit/text/format.h"
#include "desktop/screens/channels/rename_cell.h"

namespace halvorune::desktop::channels {

using kit::CellKind;
using kit::named;

namespace {

constexpr int row_height = 56;

std::vector<kit::DataTable::Column> channel_columns() {
    return {{.title = "Channel", .stretch = 11},
            {.title = "State", .width = 110},
            {.title = "Current or last Broadcast", .stretch = 13},
            {.title = "Created", .width = 120}};
}

}  // namespace

ChannelTable::ChannelTable(const api::OrganisationAccess& access, ChannelList& channels)
    : DataTable(channel_columns()), access_(access), channels_(channels) {
    connect(&channels, &ChannelList::changed, this, &ChannelTable::render_rows);
    connect(&channels, &ChannelList::row_changed, this, [this](const QString& id) {
        if (const ChannelRow* row = channels_.find(id)) fill_row(*row);
    });
}

void ChannelTable::render_rows() {
    QStringList ids;
    for (const ChannelRow& row : channels_.rows()) ids.append(row.id);
    if (ids == shown_ids_) return fill_rows();

    shown_ids_ = ids;
    // Even in the middle of saving: the editor goes with its row, so no answer would end the rename.
    if (!ids.contains(renaming_id_)) renaming_id_.clear();
    rebuild();
}

void ChannelTable::rebuild() {
    const RenameCell* old_editor = std::exchange(editor_, nullptr);
    const bool takes_focus = !old_editor || old_editor->has_focus() || !old_editor->is_saving();
    const std::optional<QString> draft = old_editor ? std::optional(old_editor->draft()) : std::nullopt;
    clear();
    cells_.clear();

    // While the slices come the list keeps these ids, or else the rows are rebuilt again.
    replace_rows_in_slices(shown_ids_.size(), [this, draft, takes_focus](std::size_t index) {
        const ChannelRow& row = channels_.rows()[index];
        NewRow made = make_row(row, draft.value_or(row.name));
        fill_row(row);
        // A later slice's editor, once its row is in the table.
        if (row.id == renaming_id_ && takes_focus && !rows().empty())
            QTimer::singleShot(0, editor_, &RenameCell::take_focus);
        return made;
    });
    if (editor_ && takes_focus) editor_->take_focus();
}

kit::DataTable::NewRow ChannelTable::make_row(const ChannelRow& row, const QString& draft) {
    Cells& cells = cells_[row.id];
    QWidget* name = row.id == renaming_id_ ? make_rename_cell(row, draft) : make_name_cell(row.id, cells);
    cells.state = named("state", new kit::Badge({}, kit::Tone::offline));
    cells.state->set_icon_visible(false);
    cells.broadcast = named("broadcast", kit::cell_text({}));
    cells.created = named("created", kit::cell_text({}, CellKind::secondary));
    return {{name, cells.state, cells.broadcast, cells.created}, "channel_" + row.id, row_height};
}

QWidget* ChannelTable::make_name_cell(const QString& id, Cells& cells) {
    cells.name = named("name", kit::cell_text({}, CellKind::strong));
    cells.name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    cells.rename = named("rename_button", new kit::Button("Rename", {.variant = kit::ButtonVariant::link,
                                                                     .size = kit::ButtonSize::small,
                                                                     .icon = kit::Icon::edit,
                                                                     .icon_only = true,
                                                                     .link_tone = kit::LinkTone::muted}));
    cells.rename->setEnabled(renaming_id_.isEmpty());
    connect(cells.rename, &kit::Button::clicked, this, [this, id] { begin_rename(id); });

    auto* cell = new kit::Row(4);
    cell->add(cells.name, 0, Qt::AlignVCenter);
    cell->add(cells.rename, 0, Qt::AlignVCenter);
    cell->add_stretch();
    return cell;
}

RenameCell* ChannelTable::make_rename_cell(const ChannelRow& row, const QString& draft) {
    editor_ = new RenameCell(access_, row, draft);
    connect(editor_, &RenameCell::cancelled, this, &ChannelTable::end_rename);
    connect(editor_, &RenameCell::renamed, this, [this, id = row.id](const QJsonValue& channel) {
        channels_.apply_rename(id, channel);
        if (renaming_id_ == id) end_rename();
    });
    return editor_;
}

void ChannelTable::fill_rows() {
    for (const ChannelRow& row : channels_.rows()) fill_row(row);
}

void ChannelTable::fill_row(const ChannelRow& row) {
    const auto found = cells_.constFind(row.id);
    if (found == cells_.cend()) return;  // Its row is still to be made.
    const Cells& cells = *found;
    {
        if (cells.name) {
            cells.name->set_text(row.name);
            cells.rename->setAccessibleName(QString("Rename %1").arg(row.name));
        }
        const StateBadge state = state_badge(row);
        cells.state->set_text(state.text);
        cells.state->set_tone(state.tone);
        const BroadcastCell broadcast = broadcast_cell(row);
        cells.broadcast->set_text(broadcast.text);
        cells.broadcast->set_colour(broadcast.colour);
        cells.created->set_text(kit::format_date(row.created_at));
    }
}

void ChannelTable::begin_rename(const QString& id) {
    if (editor_ || !cells_.contains(id)) return;
    renaming_id_ = id;
    rebuild();
}

void ChannelTable::end_rename() {
    const QString id = std::exchange(renaming_id_, {});
    const bool had_focus = editor_ && editor_->has_focus();
    rebuild();
    if (kit::Button* rename = cells_.value(id).rename; rename && had_focus) rename->setFocus();
}

}  // namespace halvorune::desktop::channels
