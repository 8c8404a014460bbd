// The rules of the list of live Viewers: who is in it, in which order, and what stands around it.
#pragma once

#include <QHash>

#include "desktop/screens/control/channels/channel_info.h"
#include "desktop/screens/control/viewers/presence.h"

namespace halvorune::desktop::control {

// Rows are widgets, so no more than these are drawn.
inline constexpr std::size_t most_rows_shown = 200;

struct DirectoryEntry {
    QString email;
    bool active = true;
};

// By membership id. Somebody who is not in it counts as active, with no address.
using Directory = QHash<QString, DirectoryEntry>;

// What the user has asked to see.
struct ListView {
    Channels channels;
    QString channel_filter;  // Empty: all Channels.
    QString search;          // Trimmed.
    bool descending = true;

    bool is_one_channel() const { return !channel_filter.isEmpty(); }
    const ChannelInfo* filtered_channel() const { return find_channel(channels, channel_filter); }
};

struct ChannelLatency {
    QString channel_name;
    std::optional<double> latency_ms;
};

struct ViewerRow {
    QString membership_id;
    QString email;
    QString watermark_code;
    QString platform;
    std::optional<double> latency_ms;
    std::vector<ChannelLatency> channel_latencies;  // Only in the list of all Channels.
    std::vector<std::optional<double>> latency_history_ms;
    qint64 connected_seconds = 0;
    QString watching;
    bool watching_muted = false;
};

// The snapshot's age keeps the connection times counting between two snapshots.
std::vector<ViewerRow> build_rows(const PresenceSnapshot& snapshot, const Directory& directory,
                                  const ListView& view, std::chrono::milliseconds age);

// For a list that a fresh snapshot has left without rows.
QString nobody_text(const ListView& view);

// "180 of 250 shown."
QString shown_text(const PresenceSnapshot& snapshot, const ListView& view, std::size_t rows);

}  // namespace halvorune::desktop::control
