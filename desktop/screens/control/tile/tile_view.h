// The rules for what a tile says over its picture, and for the two things that it times.
#pragma once

#include <QDateTime>
#include <QStringList>

#include <chrono>
#include <optional>

#include "desktop/core/timing.h"
#include "desktop/screens/control/channels/channel_info.h"
#include "media/engine/viewer_engine.h"

namespace halvorune::desktop::control {

using SteadyTime = std::chrono::steady_clock::time_point;

enum class ViewState : std::uint8_t { offline, ready, live, connecting, reconnecting, elsewhere };

// As the status file names it.
QString state_name(ViewState state);

struct View {
    ViewState state = ViewState::offline;
    QString elapsed;
    std::optional<double> latency_ms;  // Whole, and only while the picture is live.
    QString up_next;
    bool uplink_weak = false;
    QString reconnect_reason;
    QString picture_age;

    // Whether the pill says "LIVE", which is about the Channel and not about this tile's picture.
    bool is_on_air() const { return state == ViewState::live || state == ViewState::connecting; }
    QString pill_text() const;
    QString pill_detail() const;
    QStringList notices() const;

    bool operator==(const View&) const = default;
};

// What the engine of the stream that a tile follows last reported.
struct StreamReading {
    media::ViewerStatus status;
    media::ViewerStats stats;
};

View make_view(const ChannelInfo& channel, const std::optional<StreamReading>& reading,
               std::chrono::seconds on_air, bool uplink_weak);

// How long a Broadcast has run. The wall clock is asked once, so the count does not jump when that is set.
class LiveClock {
public:
    std::chrono::seconds on_air(const ChannelInfo& channel, const QDateTime& wall_time, SteadyTime now);

private:
    QString broadcast_id_;
    SteadyTime first_seen_;
    std::chrono::seconds head_start_{};  // What it had run by then.
};

// A stream can end for this tile while its Channel carries on, so it is joined again, ever more patiently.
class RejoinRule {
public:
    bool is_due(media::ViewerState state, SteadyTime now);

private:
    Backoff backoff_{std::chrono::seconds(1), std::chrono::seconds(10)};
    std::chrono::milliseconds delay_ = backoff_.next();
    std::optional<SteadyTime> ended_at_;
};

}  // namespace halvorune::desktop::control
