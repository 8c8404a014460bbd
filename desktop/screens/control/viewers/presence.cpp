#include "desktop/screens/control/viewers/presence.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

#include "desktop/api/formats.h"

namespace halvorune::desktop::control {

namespace {

constexpr int usual_interval_ms = 2000;
constexpr int shortest_interval_ms = 100;
constexpr int longest_interval_ms = 60'000;
constexpr int fresh_intervals = 3;
constexpr double largest_figure = 1e12;  // Beyond any real one, yet short enough for a label.

std::optional<double> read_number(const QJsonValue& json) {
    if (!json.isDouble() || !std::isfinite(json.toDouble())) return std::nullopt;
    return std::clamp(json.toDouble(), -largest_figure, largest_figure);
}

int read_int(const QJsonValue& json, int otherwise) {
    using Limits = std::numeric_limits<int>;
    const std::optional<double> number = read_number(json);
    if (!number || *number != std::trunc(*number)) return otherwise;
    return static_cast<int>(std::clamp<double>(*number, Limits::min(), Limits::max()));
}

QDateTime read_time(const QJsonValue& json) {
    return api::parse_time(json.toString()).toUTC();
}

std::optional<UplinkStats> read_uplink(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    return UplinkStats{.bitrate_bps = read_number(json["bitrate_bps"]).value_or(0),
                       .capacity_bps = read_number(json["capacity_bps"]),
                       .queue_ms = read_number(json["queue_ms"]),
                       .weak = json["weak"].toBool()};
}

ChannelPresence read_channel(const QJsonValue& json) {
    return {.channel_id = json["channel_id"].toString(),
            .broadcast_id = json["broadcast_id"].toString(),
            .viewers = read_int(json["viewers"], 0),
            .team = read_int(json["team"], 0),
            .latency_p50_ms = read_number(json["latency_p50_ms"]),
            .uplink = read_uplink(json["uplink"])};
}

ViewerPresence read_viewer(const QJsonValue& json) {
    ViewerPresence viewer{.membership_id = json["membership_id"].toString(),
                          .watermark_code = json["watermark_code"].toString(),
                          .latency_ms = read_number(json["latency_ms"]),
                          .connected_at = read_time(json["connected_at"]),
                          .platform = json["platform"].toString()};
    for (const QJsonValue id : json["channel_ids"].toArray()) viewer.channel_ids.append(id.toString());
    for (const QJsonValue latency : json["latency_history_ms"].toArray())
        viewer.latency_history_ms.push_back(read_number(latency));
    for (const QJsonValue channel : json["channels"].toArray()) {
        viewer.channels.push_back({channel["channel_id"].toString(), read_number(channel["latency_ms"]),
                                   read_time(channel["connected_at"])});
    }
    if (viewer.channels.empty()) {
        for (const QString& id : std::as_const(viewer.channel_ids))
            viewer.channels.push_back({id, viewer.latency_ms, viewer.connected_at});
    }
    return viewer;
}

}  // namespace

bool ViewerPresence::matches(const QString& email, const QString& search) const {
    return search.isEmpty() || email.contains(search, Qt::CaseInsensitive) || watermark_code.contains(search);
}

ChannelPresence PresenceSnapshot::of_channel(const QString& channel_id) const {
    const auto found = std::ranges::find(channels, channel_id, &ChannelPresence::channel_id);
    return found == channels.end() ? ChannelPresence{.channel_id = channel_id} : *found;
}

std::optional<PresenceSnapshot> read_presence_snapshot(const QJsonObject& envelope) {
    const QJsonValue data = envelope["data"];
    PresenceSnapshot snapshot{.org = envelope["org"].toString(), .at = read_time(envelope["at"])};
    if (envelope["type"].toString() != u"presence.snapshot" || !data.isObject() || !snapshot.at.isValid())
        return std::nullopt;

    snapshot.interval_ms = std::clamp(read_int(data["interval_ms"], usual_interval_ms), shortest_interval_ms,
                                      longest_interval_ms);
    for (const QJsonValue entry : data["channels"].toArray()) {
        ChannelPresence channel = read_channel(entry);
        if (!channel.channel_id.isEmpty()) snapshot.channels.push_back(std::move(channel));
    }
    for (const QJsonValue entry : data["viewers"].toArray()) {
        ViewerPresence viewer = read_viewer(entry);
        if (!viewer.membership_id.isEmpty()) snapshot.viewers.push_back(std::move(viewer));
    }
    snapshot.viewers_total =
        std::max(read_int(data["viewers_total"], 0), static_cast<int>(snapshot.viewers.size()));
    return snapshot;
}

bool LatestPresence::accept(PresenceSnapshot snapshot, Time now) {
    if (fresh(now) && snapshot.at < snapshot_->at) return false;
    snapshot_ = std::move(snapshot);
    arrived_ = now;
    return true;
}

const PresenceSnapshot* LatestPresence::fresh(Time now) const {
    return snapshot_ && age(now).count() <= fresh_intervals * snapshot_->interval_ms ? held() : nullptr;
}

std::chrono::milliseconds LatestPresence::age(Time now) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - arrived_);
}

}  // namespace halvorune::desktop::control
