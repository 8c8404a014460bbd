#include "desktop/screens/control/channels/channel_writes.h"

#include "desktop/kit/forms/form.h"
#include "desktop/screens/control/run_sheet/run_sheets.h"
#include "desktop/screens/control/texts.h"
#include "desktop/screens/control/tile/tile_board.h"

namespace halvorune::desktop::control {

namespace {

void close_title_edit(ChannelTile& tile, const api::ApiResult&) {
    tile.close_title_edit();
}

void show_answered_channel(ChannelTile& tile, const api::ApiResult& result) {
    if (const auto channel = read_channel_info(result.value)) tile.set_info(*channel);
}

bool ask_for_missing_title(ChannelTile& tile, const api::ApiError& error) {
    if (error.code != u"title_required") return false;
    tile.open_title_edit(true);
    return true;
}

bool has_already_stopped(ChannelTile&, const api::ApiError& error) {
    return error.code == u"not_live";
}

QString stop_question(const ChannelInfo& channel) {
    if (channel.broadcast_title.isEmpty()) return QString("Stop the Broadcast on %1?").arg(channel.name);
    return QString("Stop %1?").arg(channel.broadcast_title);
}

QString stop_consequence(const ChannelInfo& channel, const QStringList& run_sheet) {
    QString text = QString("Viewers will see %1 The laptop stays connected, so %2 goes back to Ready.")
                       .arg(quote("This broadcast has ended."), channel.name);
    if (!run_sheet.isEmpty()) text += QString(" Up next: %1.").arg(run_sheet.first());
    return text;
}

QString end_session_consequence(const ChannelInfo& channel) {
    QString text = QString("The streaming laptop disconnects, and %1 goes offline.").arg(channel.name);
    if (!channel.up_next_title.isEmpty())
        text += QString(" %1 goes back to the top of the run sheet.").arg(quote(channel.up_next_title));
    return text;
}

}  // namespace

ChannelWrites::ChannelWrites(const Room& room, const TileBoard& tiles, const RunSheets& run_sheets,
                             QWidget* screen)
    : room_(room), tiles_(tiles), run_sheets_(run_sheets), screen_(screen) {}

void ChannelWrites::serve(ChannelTile* tile) {
    const QString id = tile->info().id;
    connect(tile, &ChannelTile::go_live_requested, this, [this, id] { go_live(id, {}); });
    connect(tile, &ChannelTile::stop_requested, this, [this, id] { stop(id); });
    connect(tile, &ChannelTile::end_session_requested, this, [this, id] { end_session(id); });
    connect(tile, &ChannelTile::title_submitted, this,
            [this, id](const QString& title, bool and_go_live) { save_title(id, title, and_go_live); });
    connect(tile, &ChannelTile::note_remove_requested, this, [this, id] { remove_note(id); });
    connect(tile, &ChannelTile::note_form_made, this,
            [this, tile](kit::Form* form) { bind_note_form(tile, form); });
}

void ChannelWrites::go_live(const QString& channel_id, const QString& title) {
    const ChannelInfo* channel = idle_channel(channel_id);
    if (!channel || !channel->is_ready()) return;
    write({.channel_id = channel_id,
           .operation = "go_live",
           .params = room_.with_organisation("channel_id", channel_id),
           .body = title.isEmpty() ? QJsonObject() : QJsonObject{{"title", title}},
           .verb = "go live",
           .on_ok = close_title_edit,
           .on_error = ask_for_missing_title});
}

void ChannelWrites::stop(const QString& channel_id) {
    const ChannelInfo* channel = idle_channel(channel_id);
    if (!channel || !channel->is_live() || !room_.options.confirm) return;
    const auto confirmed = [this, channel_id, broadcast_id = channel->broadcast_id] {
        const ChannelInfo* now = idle_channel(channel_id);
        if (!now || now->broadcast_id != broadcast_id) return;
        write({.channel_id = channel_id,
               .operation = "stop_broadcast",
               .params = room_.with_organisation("broadcast_id", broadcast_id),
               .verb = "stop",
               .on_error = has_already_stopped});
    };
    room_.options.confirm(screen_, stop_question(*channel),
                          stop_consequence(*channel, run_sheets_.run_sheet_of(channel_id)), "Stop Broadcast",
                          confirmed);
}

void ChannelWrites::end_session(const QString& channel_id) {
    const ChannelInfo* channel = idle_channel(channel_id);
    if (!channel || !channel->is_ready() || !room_.options.confirm) return;
    const auto confirmed = [this, channel_id, session_id = channel->uplink_session_id] {
        const ChannelInfo* now = idle_channel(channel_id);
        if (!now || !now->is_ready() || now->uplink_session_id != session_id) return;
        write({.channel_id = channel_id,
               .operation = "end_uplink_session",
               .params = room_.with_organisation("uplink_session_id", session_id),
               .verb = "end the session"});
    };
    room_.options.confirm(screen_, QString("End session on %1?").arg(channel->name),
                          end_session_consequence(*channel), "End session", confirmed);
}

void ChannelWrites::save_title(const QString& channel_id, const QString& title, bool and_go_live) {
    const ChannelInfo* channel = idle_channel(channel_id);
    const QString trimmed = title.trimmed();
    if (!channel || trimmed.isEmpty()) return;

    if (channel->is_ready() && and_go_live) {
        go_live(channel_id, trimmed);
    } else if (channel->is_ready()) {
        write({.channel_id = channel_id,
               .operation = "set_up_next_title",
               .params = room_.with_organisation("uplink_session_id", channel->uplink_session_id),
               .body = {{"title", trimmed}},
               .verb = "save the title",
               .on_ok = close_title_edit});
    } else if (channel->is_live()) {
        write({.channel_id = channel_id,
               .operation = "rename_broadcast",
               .params = room_.with_organisation("broadcast_id", channel->broadcast_id),
               .body = {{"title", trimmed}},
               .verb = "rename it",
               .on_ok = close_title_edit});
    }
}

void ChannelWrites::remove_note(const QString& channel_id) {
    const ChannelInfo* channel = idle_channel(channel_id);
    if (!channel || channel->note.isEmpty()) return;
    write({.channel_id = channel_id,
           .operation = "clear_channel_note",
           .params = room_.with_organisation("channel_id", channel_id),
           .verb = "remove the Note",
           .on_ok = show_answered_channel});
}

const ChannelInfo* ChannelWrites::idle_channel(const QString& channel_id) const {
    const ChannelTile* tile = tiles_.find(channel_id);
    return tile && !tile->is_busy() ? &tile->info() : nullptr;
}

// The form has a busy state and a message line of its own, and goes with its tile.
void ChannelWrites::bind_note_form(ChannelTile* tile, kit::Form* form) {
    form->on_submit(
        &room_.app.api,
        [params = room_.with_organisation("channel_id", tile->info().id)](const QJsonObject& values) {
            return kit::Form::Request{"set_channel_note", params, values};
        },
        [this, tile](const api::ApiResult& result) {
            show_answered_channel(*tile, result);
            tile->hide_note_form();
            emit finished();
        });
}

void ChannelWrites::write(const PendingWrite& pending) {
    ChannelTile* tile = tiles_.find(pending.channel_id);
    if (!tile) return;
    tile->set_busy(true);
    tile->show_error({});
    api::call_api(room_.app.api, this, pending.operation, pending.params, pending.body,
                  [this, pending](const api::ApiResult& result) { on_write_done(pending, result); });
}

void ChannelWrites::on_write_done(PendingWrite pending, const api::ApiResult& result) {
    if (result.error && result.error->code == u"conflict" && --pending.attempts > 0) return write(pending);
    if (ChannelTile* tile = tiles_.find(pending.channel_id)) show_outcome(*tile, pending, result);
    if (result.error) room_.report_forbidden(*result.error);
    emit finished();
}

void ChannelWrites::show_outcome(ChannelTile& tile, const PendingWrite& pending,
                                 const api::ApiResult& result) {
    tile.set_busy(false);
    if (!result.error) {
        if (pending.on_ok) pending.on_ok(tile, result);
    } else if (!pending.on_error || !pending.on_error(tile, *result.error)) {
        tile.show_error(QString("Couldn't %1. %2").arg(pending.verb, kit::error_text(*result.error)));
    }
}

}  // namespace halvorune::desktop::control
