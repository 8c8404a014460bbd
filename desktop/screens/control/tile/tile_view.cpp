#include "desktop/screens/control/tile/tile_view.h"

#include <cmath>

#include "desktop/api/formats.h"
#include "desktop/kit/text/format.h"
#include "desktop/screens/control/texts.h"

namespace halvorune::desktop::control {

namespace {

using media::ViewerState;

const QString separator = QStringLiteral(" · ");

ViewState view_state(const ChannelInfo& channel, const std::optional<StreamReading>& reading) {
    if (channel.is_ready()) return ViewState::ready;
    if (channel.is_offline()) return ViewState::offline;
    switch (reading ? reading->status.state : ViewerState::connecting) {
        case ViewerState::live: return ViewState::live;
        case ViewerState::reconnecting: return ViewState::reconnecting;
        case ViewerState::elsewhere: return ViewState::elsewhere;
        case ViewerState::connecting:
        case ViewerState::ended: break;
    }
    return ViewState::connecting;
}

QString reconnect_reason(const media::ViewerStatus& status) {
    return status.side == media::ViewerSide::viewer ? "Your internet connection dropped."
                                                    : "Waiting for the broadcast's signal.";
}

QString picture_age(const media::ViewerStatus& status) {
    if (!status.last_frame_age_ms) return "This picture is not live";
    return QString("This picture is not live · last live frame %1 s ago")
        .arg(*status.last_frame_age_ms / 1000.0, 0, 'f', 1);
}

}  // namespace

QString state_name(ViewState state) {
    switch (state) {
        case ViewState::ready: return "ready";
        case ViewState::live: return "live";
        case ViewState::connecting: return "connecting";
        case ViewState::reconnecting: return "reconnecting";
        case ViewState::elsewhere: return "elsewhere";
        case ViewState::offline: break;
    }
    return "offline";
}

QString View::pill_text() const {
    if (is_on_air()) return "LIVE";
    if (state == ViewState::ready) return "READY";
    return state == ViewState::reconnecting ? "RECONNECTING" : "";
}

QString View::pill_detail() const {
    QStringList parts;
    if (!elapsed.isEmpty()) parts.append(elapsed);
    if (latency_ms) parts.append(latency_text(latency_ms));
    return is_on_air() ? parts.join(separator) : QString();
}

QStringList View::notices() const {
    switch (state) {
        case ViewState::ready: {
            QStringList lines{"Preview only · not visible to Viewers"};
            if (!up_next.isEmpty()) lines.append(QString("Viewers see “Up next: %1”").arg(up_next));
            return lines;
        }
        case ViewState::connecting: return {"Connecting…"};
        case ViewState::reconnecting: return {"Reconnecting…", reconnect_reason, picture_age};
        case ViewState::elsewhere: return {kit::watching_elsewhere_text()};
        case ViewState::offline:
        case ViewState::live: break;
    }
    return {};
}

View make_view(const ChannelInfo& channel, const std::optional<StreamReading>& reading,
               std::chrono::seconds on_air, bool uplink_weak) {
    View view{.state = view_state(channel, reading)};
    if (channel.is_live()) {
        view.elapsed = kit::format_duration(on_air.count());
        view.uplink_weak = uplink_weak;
    }
    if (view.state == ViewState::ready) {
        view.up_next = channel.up_next_title.section(separator, 0, 1);
    } else if (view.state == ViewState::live && reading->stats.latency_ms) {
        view.latency_ms = std::round(*reading->stats.latency_ms);
    } else if (view.state == ViewState::reconnecting) {
        view.reconnect_reason = reconnect_reason(reading->status);
        view.picture_age = picture_age(reading->status);
    }
    return view;
}

std::chrono::seconds LiveClock::on_air(const ChannelInfo& channel, const QDateTime& wall_time,
                                       SteadyTime now) {
    if (std::exchange(broadcast_id_, channel.broadcast_id) != channel.broadcast_id) {
        first_seen_ = now;
        head_start_ =
            std::chrono::seconds(std::max<qint64>(api::parse_time(channel.started_at).secsTo(wall_time), 0));
    }
    return head_start_ + std::chrono::floor<std::chrono::seconds>(now - first_seen_);
}

bool RejoinRule::is_due(ViewerState state, SteadyTime now) {
    if (state == ViewerState::live) *this = {};
    if (state != ViewerState::ended) {
        ended_at_.reset();
        return false;
    }
    if (!ended_at_) ended_at_ = now;
    if (now - *ended_at_ < delay_) return false;
    ended_at_.reset();
    delay_ = backoff_.next();
    return true;
}

}  // namespace halvorune::desktop::control
