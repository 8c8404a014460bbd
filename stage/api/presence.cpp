/*
 * Turns the relay's peers and the store's records into one organisation's presence as JSON. For
 * each of its Channels with an uplink, the code picks the peers on the stream that the Channel
 * shows, sums them up for the Channel, and gathers the Viewers among them by membership. Each
 * Viewer then gets an entry of their own, with a latency history carried over from the snapshot
 * before. The helpers pass pointers into the caller's vector of peers, so these hold only while
 * the snapshot is made; the histories are the only state kept between calls.
 */
#include "stage/api/presence.h"

#include <map>
#include <utility>

#include "stage/model/texts.h"

namespace halvorune::stage {
namespace {

using Peers = std::vector<const RelayPeer*>;

// Counted in snapshots, not in time: taken every `presence_interval` of 2000 ms, 30 steps cover
// one minute.
constexpr int history_length = 30;
constexpr double weak_capacity_bps = 4'000'000;  // half of a sender's full rate
constexpr double weak_queue_ms = 100;

// An unknown figure goes out as null, so that it can't be read as a measured zero.
QJsonValue or_null(std::optional<double> number) {
    return number ? QJsonValue(*number) : QJsonValue();
}

bool is_viewer(const RelayPeer* peer) {
    return peer->ticket.audience == media::TicketAudience::viewer;
}

// The audience alone isn't enough: a ticket of another kind, whatever its audience, must not count
// as someone watching.
bool is_team(const RelayPeer* peer) {
    return peer->ticket.kind == media::TicketKind::viewer && !is_viewer(peer);
}

// Empty in two cases: the peer has sent no report, or its report has no median yet.
std::optional<double> latency_of(const RelayPeer& peer) {
    return peer.report ? peer.report->latency.p50_ms : std::nullopt;
}

// Of the Viewers alone: the team, and so the control room itself, would flatter the figure.
std::optional<double> median_latency(const Peers& peers) {
    std::vector<double> latencies;
    for (const RelayPeer* peer : peers) {
        if (const auto latency = latency_of(*peer); latency && is_viewer(peer)) latencies.push_back(*latency);
    }
    // Without this, the index below would read past the end of an empty vector.
    if (latencies.empty()) return std::nullopt;
    std::ranges::sort(latencies);
    // For an even count this is the upper of the middle two: 40 and 90 give index 1, so 90.
    return latencies[latencies.size() / 2];
}

QString connected_at(const RelayPeer& peer) {
    return time_text(QDateTime::fromMSecsSinceEpoch(peer.connected_at_ms));
}

// People, not sockets: one who has just reconnected is at the relay twice for a moment.
qsizetype count_holders(const Peers& peers, bool (*counts)(const RelayPeer*)) {
    QSet<QString> holders;
    for (const RelayPeer* peer : peers) {
        if (counts(peer)) holders.insert(QString::fromStdString(peer->ticket.holder_id));
    }
    return holders.size();
}

// Those on the stream that the Channel shows now.
Peers audience_of(const Store& store, const Channel& channel, const std::vector<RelayPeer>& peers) {
    // A Channel without a broadcast on record shows its uplink's ready stream. That lookup needs
    // an uplink, which is why `snapshot` skips Channels that have none before it calls this.
    const Broadcast* broadcast = store.broadcasts.find(channel.broadcast_id);
    const Stream& stream = broadcast ? broadcast->stream : store.uplinks.at(channel.uplink_id).ready_stream;
    Peers found;
    for (const RelayPeer& peer : peers) {
        if (peer.ticket.stream_id == stream.id) found.push_back(&peer);
    }
    return found;
}

// Null when no peer on the stream reports uplink figures; otherwise the first that does speaks for
// the Channel.
QJsonValue uplink_figures_json(const Peers& peers) {
    const auto sender =
        std::ranges::find_if(peers, [](const RelayPeer* peer) { return peer->uplink.has_value(); });
    if (sender == peers.end()) return {};
    const UplinkFigures& figures = *(*sender)->uplink;
    // An unknown capacity doesn't count as narrow, so then the queue alone decides. Both limits
    // are exclusive: 4,000,000 bps with a queue of 100 ms isn't weak, while 3,900,000 bps or a
    // queue of 101 ms is.
    const bool narrow = figures.capacity_bps && *figures.capacity_bps < weak_capacity_bps;
    return QJsonObject{{"bitrate_bps", figures.bitrate_bps},
                       {"capacity_bps", or_null(figures.capacity_bps)},
                       {"queue_ms", figures.queue_ms},
                       {"weak", narrow || figures.queue_ms > weak_queue_ms}};
}

QJsonObject channel_presence_json(const Channel& channel, const Peers& peers) {
    return {{"channel_id", channel.id},
            {"broadcast_id", channel.broadcast_id.isEmpty() ? QJsonValue() : channel.broadcast_id},
            {"viewers", count_holders(peers, is_viewer)},
            {"team", count_holders(peers, is_team)},
            {"latency_p50_ms", or_null(median_latency(peers))},
            {"uplink", uplink_figures_json(peers)}};
}

// Goes from the ticket to its watch session and from there to the device; if either record is
// gone, the platform is an empty string.
QString platform_of(const Store& store, const RelayPeer& peer) {
    const WatchSession* session = store.watch_sessions.find(QString::fromStdString(peer.ticket.session_ref));
    const Device* device = session ? store.devices.find(session->device_id) : nullptr;
    return device ? device->platform : QString();
}

// `peers` are one Viewer's, one for each Channel that they watch.
QJsonObject viewer_presence_json(const Store& store, const Peers& peers) {
    QJsonArray channel_ids;
    QJsonArray channels;
    for (const RelayPeer* peer : peers) {
        const QString channel_id = QString::fromStdString(peer->ticket.channel_id);
        // A second connection to the same Channel adds no entry, so the one that comes first in
        // `peers` supplies the Channel's figures. The overall median below still takes in both.
        if (channel_ids.contains(channel_id)) continue;
        channel_ids.append(channel_id);
        channels.append(QJsonObject{{"channel_id", channel_id},
                                    {"latency_ms", or_null(latency_of(*peer))},
                                    {"connected_at", connected_at(*peer)}});
    }
    // The longest-standing connection gives the time, watermark and platform. `peers` must not be
    // empty, and `snapshot` creates a Viewer's list only when it has a peer to put in it.
    const RelayPeer& first = *std::ranges::min(peers, {}, &RelayPeer::connected_at_ms);
    return {{"membership_id", QString::fromStdString(first.ticket.holder_id)},
            {"watermark_code", QString::number(first.ticket.watermark_code)},
            {"channel_ids", channel_ids},
            {"channels", channels},
            {"latency_ms", or_null(median_latency(peers))},
            {"connected_at", connected_at(first)},
            {"platform", platform_of(store, first)}};
}

}  // namespace

QJsonObject Presence::snapshot(Store& store, const std::vector<RelayPeer>& peers) {
    QJsonArray channels;
    // Gathered over all Channels first, so a Viewer of two Channels gets one entry. The map's
    // order also keeps the Viewers sorted by membership id from one snapshot to the next.
    std::map<QString, Peers> peers_by_viewer;
    for (const Channel& channel : store.channels) {
        if (channel.organisation_id != organisation_id_ || channel.uplink_id.isEmpty()) continue;
        const Peers audience = audience_of(store, channel, peers);
        channels.append(channel_presence_json(channel, audience));
        for (const RelayPeer* peer : audience) {
            if (is_viewer(peer))
                peers_by_viewer[QString::fromStdString(peer->ticket.holder_id)].push_back(peer);
        }
    }

    QJsonArray viewers;
    // Emptying the member and refilling it from those present drops whoever has left. A Viewer
    // missing from one snapshot therefore starts a new history on return.
    const QHash<QString, QJsonArray> earlier = std::exchange(histories_, {});
    for (const auto& [membership_id, theirs] : peers_by_viewer) {
        QJsonObject viewer = viewer_presence_json(store, theirs);
        QJsonArray& history = histories_[membership_id] = earlier.value(membership_id);
        // A null is stored too when the latency is unknown, so that each step still stands for one
        // snapshot.
        history.append(viewer.value("latency_ms"));
        // One step is added per call, so removing one is enough: 31 become 30.
        if (history.size() > history_length) history.removeFirst();
        viewer["latency_history_ms"] = history;
        viewers.append(viewer);
    }
    return {{"interval_ms", qint64{presence_interval.count()}},
            {"channels", channels},
            {"viewers", viewers},
            {"viewers_total", viewers.size()}};
}

}  // namespace halvorune::stage
