#include "desktop/screens/control/viewers/viewer_rows.h"

#include <algorithm>
#include <span>

#include "desktop/screens/control/texts.h"

namespace halvorune::desktop::control {

namespace {

QString channel_name(const ListView& view, const QString& channel_id) {
    const ChannelInfo* channel = find_channel(view.channels, channel_id);
    return channel ? channel->name : no_value;
}

qint64 seconds_connected(const ViewerChannel& channel, const QDateTime& now) {
    return std::max<qint64>(channel.connected_at.secsTo(now), 0);
}

void describe_all_channels(ViewerRow& row, const ViewerPresence& viewer, const ListView& view,
                           const QDateTime& now) {
    QStringList names;
    for (const ViewerChannel& channel : viewer.channels) {
        names.append(channel_name(view, channel.channel_id));
        row.channel_latencies.push_back({names.last(), channel.latency_ms});
        row.connected_seconds = std::max(row.connected_seconds, seconds_connected(channel, now));
    }
    row.latency_ms = viewer.latency_ms;
    row.watching = names.join(", ");
}

void describe_one_channel(ViewerRow& row, const ViewerPresence& viewer, const ViewerChannel& chosen,
                          const ListView& view, const QDateTime& now) {
    QStringList others;
    for (const ViewerChannel& channel : viewer.channels) {
        if (channel.channel_id != chosen.channel_id) others.append(channel_name(view, channel.channel_id));
    }
    row.latency_ms = chosen.latency_ms;
    row.connected_seconds = seconds_connected(chosen, now);
    row.watching = others.isEmpty() ? no_value : "+ " + others.join(", ");
    row.watching_muted = others.isEmpty();
}

bool comes_before(const ViewerRow& a, const ViewerRow& b, bool descending) {
    if (a.latency_ms.has_value() != b.latency_ms.has_value()) return a.latency_ms.has_value();
    if (a.latency_ms != b.latency_ms) return descending == (a.latency_ms > b.latency_ms);
    if (a.email.isEmpty() || b.email.isEmpty()) return a.membership_id < b.membership_id;
    return a.email < b.email;
}

// Where rows with and without an address meet, `comes_before` can go round in a circle, and the standard
// sorts are undefined for that. A plain merge sort ends, and is stable, whatever the comparison answers.
std::vector<ViewerRow> sorted(std::span<ViewerRow> rows, bool descending) {
    if (rows.size() < 2) return {std::move_iterator(rows.begin()), std::move_iterator(rows.end())};
    std::vector<ViewerRow> left = sorted(rows.first(rows.size() / 2), descending);
    std::vector<ViewerRow> right = sorted(rows.subspan(left.size()), descending);

    std::vector<ViewerRow> merged;
    merged.reserve(rows.size());
    for (auto l = left.begin(), r = right.begin(); merged.size() < rows.size();) {
        const bool from_right = l == left.end() || (r != right.end() && comes_before(*r, *l, descending));
        merged.push_back(std::move(from_right ? *r++ : *l++));
    }
    return merged;
}

}  // namespace

std::vector<ViewerRow> build_rows(const PresenceSnapshot& snapshot, const Directory& directory,
                                  const ListView& view, std::chrono::milliseconds age) {
    const QDateTime now = snapshot.at.addMSecs(age.count());
    std::vector<ViewerRow> rows;
    for (const ViewerPresence& viewer : snapshot.viewers) {
        const DirectoryEntry entry = directory.value(viewer.membership_id);
        if (!entry.active || !viewer.matches(entry.email, view.search)) continue;

        ViewerRow row{.membership_id = viewer.membership_id,
                      .email = entry.email,
                      .watermark_code = viewer.watermark_code,
                      .platform = text_or_dash(viewer.platform),
                      .latency_history_ms = viewer.latency_history_ms};
        if (view.is_one_channel()) {
            const auto chosen =
                std::ranges::find(viewer.channels, view.channel_filter, &ViewerChannel::channel_id);
            if (chosen == viewer.channels.end()) continue;
            describe_one_channel(row, viewer, *chosen, view, now);
        } else {
            describe_all_channels(row, viewer, view, now);
        }
        rows.push_back(std::move(row));
    }
    return sorted(rows, view.descending);
}

QString nobody_text(const ListView& view) {
    if (view.search.isEmpty()) {
        if (!view.is_one_channel()) return "No Viewers connected right now.";
        if (const ChannelInfo* channel = view.filtered_channel()) {
            return channel->is_live() ? QString("Nobody is watching %1 right now.").arg(channel->name)
                                      : QString("Nobody can watch %1 until it goes live.").arg(channel->name);
        }
    }
    return "Nobody matches.";
}

QString shown_text(const PresenceSnapshot& snapshot, const ListView& view, std::size_t rows) {
    const bool is_everybody = !view.is_one_channel() && view.search.isEmpty();
    const std::size_t total = is_everybody ? std::max<std::size_t>(snapshot.viewers_total, rows) : rows;
    const std::size_t shown = std::min(rows, most_rows_shown);
    return shown < total ? QString("%1 of %2 shown.").arg(shown).arg(total) : QString("%1 shown.").arg(shown);
}

}  // namespace halvorune::desktop::control
