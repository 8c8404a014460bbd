// Keeps the list of the organisation's Channels current. Events are never applied themselves: they only
// make the feed read the whole list again. A list that goes on for ever, or names more Channels than a
// control room can show, is cut. UI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include "desktop/api/live_events.h"
#include "desktop/api/single_flight.h"
#include "desktop/core/timing.h"
#include "desktop/screens/control/channels/channel_info.h"
#include "desktop/screens/control/room.h"

namespace halvorune::desktop::control {

class ChannelFeed : public QObject {
    Q_OBJECT

public:
    // Each is a tile, with its video, its run sheet and its share of the presence.
    static constexpr std::size_t most_channels = 200;

    explicit ChannelFeed(const Room& room);

    // A load that is running may already be out of date, so it is dropped for one new load.
    void refresh();

    bool has_loaded() const { return loaded_; }

signals:
    // Each Channel once, in the service's order, and at most `most_channels`; `is_cut` when the service
    // has more.
    void loaded(const halvorune::desktop::control::Channels& channels, bool is_cut);
    void failed(const halvorune::desktop::api::ApiError& error);
    // Ahead of the load that will show it.
    void state_changed(const QString& channel_id);

private:
    void on_push_event(const QString& type, const QJsonObject& data);
    void schedule_refresh();
    void fetch_page(const QString& cursor);
    void on_page(const api::ApiResult& page);
    void finish(bool is_cut);
    void fail(const api::ApiError& error);

    const Room& room_;
    api::LiveEvents events_;
    api::SingleFlight load_;
    Channels read_;  // By the load that is running.
    int pages_ = 0;
    qsizetype held_bytes_ = 0;  // What the items read so far take.
    bool loaded_ = false;
    Backoff retry_delay_;
    QTimer refresh_timer_;
    QTimer retry_timer_;
};

}  // namespace halvorune::desktop::control
