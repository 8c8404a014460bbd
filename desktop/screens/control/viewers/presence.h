// Who is watching right now, as the service pushes it every few seconds, and how long that can be believed.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace halvorune::desktop::control {

struct UplinkStats {
    double bitrate_bps = 0;
    std::optional<double> capacity_bps;
    std::optional<double> queue_ms;
    bool weak = false;

    bool operator==(const UplinkStats&) const = default;
};

struct ChannelPresence {
    QString channel_id;
    QString broadcast_id;
    int viewers = 0;
    int team = 0;
    std::optional<double> latency_p50_ms;
    std::optional<UplinkStats> uplink;

    bool operator==(const ChannelPresence&) const = default;
};

struct ViewerChannel {
    QString channel_id;
    std::optional<double> latency_ms;
    QDateTime connected_at;
};

struct ViewerPresence {
    QString membership_id;
    QString watermark_code;
    QStringList channel_ids;
    std::optional<double> latency_ms;
    std::vector<std::optional<double>> latency_history_ms;
    QDateTime connected_at;
    QString platform;
    std::vector<ViewerChannel> channels;

    // By a part of the address, in either case, or of the Watermark code.
    bool matches(const QString& email, const QString& search) const;
};

struct PresenceSnapshot {
    QString org;
    QDateTime at;
    int interval_ms = 0;
    std::vector<ChannelPresence> channels;
    std::vector<ViewerPresence> viewers;
    int viewers_total = 0;  // The service may list fewer.

    // Nobody watches a Channel that is not listed.
    ChannelPresence of_channel(const QString& channel_id) const;
};

std::optional<PresenceSnapshot> read_presence_snapshot(const QJsonObject& envelope);

// The newest snapshot, which is fresh until three more should have come.
class LatestPresence {
public:
    using Time = std::chrono::steady_clock::time_point;

    // False for a snapshot that a fresh one has overtaken.
    bool accept(PresenceSnapshot snapshot, Time now);

    // Both are null when there is none.
    const PresenceSnapshot* held() const { return snapshot_ ? &*snapshot_ : nullptr; }
    const PresenceSnapshot* fresh(Time now) const;
    std::chrono::milliseconds age(Time now) const;

private:
    std::optional<PresenceSnapshot> snapshot_;
    Time arrived_;
};

}  // namespace halvorune::desktop::control
