// The uplink session that this computer is running, and the Broadcast that is live on it.
#pragma once

#include <QElapsedTimer>

#include <chrono>

#include "desktop/screens/stream/setup/source_choice.h"

namespace halvorune::desktop::stream {

struct ActiveSession {
    QString uplink_session_id;
    QString channel_id;
    QString channel_name;
    Source source;

    QString broadcast_id;  // Empty while the session is only ready.
    QString broadcast_title;
    QElapsedTimer live_clock;                  // Since this computer learned of the Broadcast,
    std::chrono::milliseconds live_offset{0};  // which had been live for so long by then.

    bool is_live() const { return !broadcast_id.isEmpty(); }
    std::chrono::seconds live_for() const {
        return duration_cast<std::chrono::seconds>(live_offset +
                                                   std::chrono::milliseconds(live_clock.elapsed()));
    }
};

}  // namespace halvorune::desktop::stream
