#include "desktop/screens/watch/tile_set.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "desktop/core/json_values.h"
#include "desktop/core/log_categories.h"
#include "desktop/screens/watch/tile_frame.h"
#include "desktop/services/media_factory.h"
#include "desktop/services/viewer_pool.h"

namespace halvorune::desktop::watch {
namespace {

using media::ViewerSide;
using media::ViewerState;

constexpr std::int64_t spinner_turn_ms = 1100;
// A first picture takes a moment; a tile that waits longer says what it waits for.
constexpr std::int64_t first_picture_patience_ms = 2000;

media::StreamRef stream_of(const QString& broadcast_id) {
    return {media::StreamRef::Kind::viewer, broadcast_id.toStdString()};
}

}  // namespace

struct TileSet::TileSession {
    ~TileSession() {
        ticket_subscription.reset();
        delete frame.data();
        handle.reset();
        presenter->stop();
    }

    void release() {
        ticket_subscription.reset();
        handle.reset();
    }

    QString broadcast_id;
    QString channel_id;
    std::unique_ptr<media::Presenter> presenter;
    ViewerPool::Handle handle;
    QPointer<TileFrame> frame;  // Its parent may have taken it already.
    Subscription ticket_subscription;
    bool ended = false;  // Never joined again.
    std::optional<std::int64_t> connecting_since_ms;
};

TileSet::TileSet(AppContext& context, QWidget* area) : context_(context), area_(area) {}

TileSet::~TileSet() = default;

void TileSet::sync(const ViewEntries& entries) {
    std::erase_if(tiles_, [&](const auto& tile) {
        if (std::ranges::count(entries, tile->broadcast_id, &ViewEntry::broadcast_id) > 0) return false;
        qCInfo(log_watch, "tile %s removed", qUtf8Printable(tile->broadcast_id));
        return true;
    });
    for (const ViewEntry& entry : entries) {
        TileSession* const tile = find_tile(entry.broadcast_id);
        if (!tile) {
            add_tile(entry);
            continue;
        }
        if (tile->frame) tile->frame->set_info(entry);
        if (entry.ended && !std::exchange(tile->ended, true)) {
            tile->release();
            qCInfo(log_watch, "tile %s ended", qUtf8Printable(entry.broadcast_id));
        }
    }
}

std::vector<TileFrame*> TileSet::show_only(const ViewEntries& visible) {
    std::vector<TileFrame*> frames;
    for (const ViewEntry& entry : visible) {
        const TileSession* tile = find_tile(entry.broadcast_id);
        if (tile && tile->frame) frames.push_back(tile->frame);
    }
    for (const auto& tile : tiles_) {
        if (tile->frame) tile->frame->setVisible(std::ranges::count(frames, tile->frame.data()) > 0);
    }
    return frames;
}

void TileSet::set_shown(bool shown) {
    if (std::exchange(shown_, shown) == shown) return;
    for (const auto& tile : tiles_) {
        if (shown && !tile->ended) {
            join(*tile);
        } else {
            tile->release();
        }
    }
    qCInfo(log_watch, "%s", shown ? "shown: watching" : "hidden: watching nothing");
}

void TileSet::clear() {
    tiles_.clear();
}

TileSet::News TileSet::tick(const Selection& selection, bool show_latency, std::int64_t now_ms) {
    const int tiles_shown = static_cast<int>(selection.visible_entries().size());
    News news;
    for (const auto& tile : tiles_) {
        if (!tile->frame) continue;
        const auto status =
            tile->ended ? media::ViewerStatus{.state = ViewerState::ended} : tile->handle.status();
        TileView view{.state = status.state,
                      .last_live_age_ms = status.last_frame_age_ms,
                      .show_latency = show_latency,
                      .latency_ms = show_latency ? tile->handle.stats().latency_ms : std::nullopt,
                      .compact = tiles_shown > 2,
                      .tiles_shown = tiles_shown,
                      .can_focus = selection.entries().size() > 1,
                      .focused = selection.focus() == tile->broadcast_id};
        const bool connecting = status.state == ViewerState::connecting;
        if (!connecting) tile->connecting_since_ms.reset();
        if (connecting && !tile->connecting_since_ms) tile->connecting_since_ms = now_ms;
        const bool long_waiting =
            connecting && now_ms - *tile->connecting_since_ms >= first_picture_patience_ms;
        if (status.state == ViewerState::reconnecting || long_waiting) {
            view.side = status.side == ViewerSide::viewer ? ViewerSide::viewer : ViewerSide::broadcast;
            view.spinner_degrees = 360.0 * static_cast<double>(now_ms % spinner_turn_ms) / spinner_turn_ms;
        }
        tile->frame->set_view(view);

        if (status.state == ViewerState::reconnecting && view.side == ViewerSide::broadcast)
            news.waiting_channels.insert(tile->channel_id);
        if (status.state == ViewerState::ended && !tile->ended)
            news.ended.push_back({tile->broadcast_id, status.detail});
    }
    return news;
}

void TileSet::confirm_replaced() {
    const auto running = std::ranges::find(tiles_, false, &TileSession::ended);
    if (confirming_ || running == tiles_.end()) return;
    confirming_ = true;
    const QString id = (*running)->broadcast_id;
    context_.tickets.fetch(stream_of(id), [poster = dispatcher_.poster(), self = QPointer(this),
                                           id](const media::TicketResult& result) {
        poster.post(self, [id, failed = !result.ok(), error = result.error](TileSet* set) {
            set->confirming_ = false;
            if (failed) emit set->ticket_failed(id, error);
        });
    });
}

QJsonArray TileSet::status() const {
    QJsonArray tiles;
    for (const auto& tile : tiles_) {
        if (!tile->frame) continue;
        const media::ViewerStats stats = tile->handle.stats();
        const bool is_marked = stats.watermark_code != 0;
        const QString code = QString("%1").arg(stats.watermark_code, 8, 10, QChar(u'0'));
        const double opacity = std::round(double{stats.watermark_opacity} * 1000) / 1000;
        tiles.append(QJsonObject{
            {"broadcast_id", tile->broadcast_id},
            {"channel_id", tile->channel_id},
            {"state", media::viewer_state_name(tile->frame->state())},
            {"frames_presented", static_cast<qint64>(stats.frames_presented)},
            {"decoder", or_null(QString::fromStdString(stats.decoder))},
            {"watermark_code", is_marked ? QJsonValue(code) : QJsonValue()},
            {"watermark_opacity", is_marked ? QJsonValue(opacity) : QJsonValue()},
            {"note", or_null(tile->frame->note())},
            {"latency_shown", !tile->frame->isHidden() && tile->frame->latency_shown()},
        });
    }
    return tiles;
}

TileSet::TileSession* TileSet::find_tile(const QString& broadcast_id) const {
    const auto tile = std::ranges::find(tiles_, broadcast_id, &TileSession::broadcast_id);
    return tile == tiles_.end() ? nullptr : tile->get();
}

void TileSet::add_tile(const ViewEntry& entry) {
    TileSession& tile = *tiles_.emplace_back(std::make_unique<TileSession>());
    const QString id = tile.broadcast_id = entry.broadcast_id;
    tile.channel_id = entry.channel_id;
    tile.ended = entry.ended;
    tile.presenter = context_.media.make_presenter();
    auto* frame = new TileFrame(*tile.presenter, area_);
    tile.frame = frame;
    frame->set_info(entry);
    connect(frame, &TileFrame::focus_requested, this, [this, id] { emit focus_requested(id); });
    connect(frame, &TileFrame::remove_requested, this, [this, id] { emit remove_requested(id); });
    if (tile.ended) return;
    if (shown_) join(tile);
    qCInfo(log_watch, "tile %s added (%s)", qUtf8Printable(id), qUtf8Printable(entry.channel_name));
}

void TileSet::join(TileSession& tile) {
    const QString id = tile.broadcast_id;
    tile.handle = context_.viewers.attach(stream_of(id), *tile.presenter);
    // The pool may still hold an engine that was refused a moment ago, before access was restored.
    if (tile.handle.status().state == ViewerState::ended) tile.handle.rejoin();
    tile.ticket_subscription = context_.tickets.on_update(
        stream_of(id),
        [poster = dispatcher_.poster(), self = QPointer(this), id](const media::TicketResult& result) {
            if (result.ok()) return;
            poster.post(self,
                        [id, error = result.error](TileSet* set) { emit set->ticket_failed(id, error); });
        });
}

}  // namespace halvorune::desktop::watch
