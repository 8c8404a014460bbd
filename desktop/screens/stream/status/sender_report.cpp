/*
 * Turns one `SenderReport` into metrics, card texts and JSON without keeping any state. The
 * sender's state selects which metrics and texts appear, and within a problem its cause narrows
 * them further. Readings that are missing become a dash in the metrics. The small helpers at the
 * top do the formatting, so that the same reading looks alike wherever it is shown.
 */
#include "desktop/screens/stream/status/sender_report.h"

#include <cmath>

#include "desktop/api/labels.h"
#include "desktop/core/json_values.h"
#include "desktop/screens/stream/status/status_texts.h"

namespace halvorune::desktop::stream {
namespace {

using media::SenderState;
using media::SenderStats;

constexpr char unknown[] = "—";
constexpr double bits_per_megabit = 1e6;
constexpr double whole_ms_from = 10;

// Below 10 one decimal is kept, from there on none: 4.26 gives "4.3" and 12.4 gives "12". Missing,
// negative and non-finite values give the dash; the finite check also keeps `llround` within its
// domain.
QString ms_text(std::optional<double> ms) {
    if (!ms || !std::isfinite(*ms) || *ms < 0) return unknown;
    return *ms < whole_ms_from ? QString::number(*ms, 'f', 1) : QString::number(std::llround(*ms));
}

// Zero counts as not measured and gets no unit. 4500000 gives "4.5" and "Mbit/s".
StatusMetric rate_metric(const QString& caption, std::uint32_t bps) {
    if (bps == 0) return {caption, unknown};
    return {caption, QString::number(bps / bits_per_megabit, 'f', 1), "Mbit/s"};
}

// The first match wins: a problem hides even a known format, and the measured format is preferred
// to the bare frame rate. Without a format, 29.97 shows as "30" with the unit "fps".
StatusMetric source_metric(const SenderReport& report) {
    const QString caption = "Video source";
    const double fps = report.stats.capture_fps;
    if (report.status.state == SenderState::problem) return {caption, "No signal"};
    if (!report.video_format.isEmpty()) return {caption, report.video_format};
    if (fps > 0) return {caption, QString::number(std::lround(fps)), "fps"};
    return {caption, unknown};
}

// The unit text carries the maximum. It depends on the median alone, so a median without a maximum
// reads "ms p50 · — max".
StatusMetric glass_to_glass_metric(const SenderStats& stats) {
    return {"Glass to glass", ms_text(stats.g2g_p50_ms),
            stats.g2g_p50_ms ? QString("ms p50 · %1 max").arg(ms_text(stats.g2g_max_ms)) : QString()};
}

// The engine can be live a moment before the screen has learned of the Broadcast.
QString clock_and_viewers(const SenderReport& report) {
    return QString("%1 · %2").arg(report.live_for.isEmpty() ? "00:00" : report.live_for,
                                  api::viewer_count_text(report.stats.viewers));
}

}  // namespace

std::vector<StatusMetric> status_metrics(const SenderReport& report) {
    const SenderStats& stats = report.stats;
    const StatusMetric viewers{"Viewers", QString::number(stats.viewers)};
    const StatusMetric uplink = rate_metric("Uplink", stats.uplink_bps);
    const StatusMetric bitrate = rate_metric("Video bitrate", stats.bitrate_bps);
    const StatusMetric latency{"Latency to relay", ms_text(stats.latency_to_relay_ms),
                               stats.latency_to_relay_ms ? "ms" : ""};
    const StatusMetric live_for{"Live for", report.live_for.isEmpty() ? unknown : report.live_for};

    const auto& [state, detail] = report.status;
    // The order within each list is the order in which the metrics are returned.
    if (state == SenderState::live) return {viewers, uplink, bitrate, latency, glass_to_glass_metric(stats)};
    // Connecting and ready share this set, as neither has a Broadcast's figures to show.
    if (state != SenderState::problem) return {source_metric(report), uplink, latency};
    // A weak uplink still carries video, so its rates stay. The other problems show how long the
    // Broadcast has been live instead.
    if (is_weak_uplink_cause(detail)) return {uplink, bitrate, latency, viewers};
    if (is_no_video_cause(detail)) return {source_metric(report), uplink, live_for};
    // Any other cause ends here, an encoder failure and an empty detail included. The uplink shows
    // a dash whatever was last measured.
    return {{"Uplink", unknown}, {"Relay", "Reconnecting"}, live_for};
}

QString still_live_note(const SenderReport& report) {
    // A problem can also arise before a Broadcast has begun, so the session must be live as well.
    if (report.status.state != SenderState::problem || !report.session.is_live()) return {};
    return "Still live · " + clock_and_viewers(report);
}

QString card_title_text(const SenderReport& report) {
    const QString& channel = report.session.channel_name;
    return report.title.isEmpty() ? channel : QString("%1 · %2").arg(report.title, channel);
}

QString card_state_text(const SenderReport& report) {
    const SenderState state = report.status.state;
    // Ready has a fixed text of its own. Live gives "LIVE", the clock and the viewers; a problem
    // or a connection attempt gives its word and the headline.
    if (state == SenderState::ready) return "READY · waiting to go live";
    return QString("%1 · %2").arg(sender_state_word(state),
                                  state == SenderState::live
                                      ? clock_and_viewers(report)
                                      : status_headline(report.status, report.session.channel_name));
}

QJsonObject sender_json(const SenderReport& report) {
    const SenderStats& stats = report.stats;
    // Whole numbers go in as `qint64` because QJsonValue has no unsigned constructor, and a bare
    // 32-bit unsigned value would be ambiguous.
    return {
        {"state", sender_state_name(report.status.state)},
        {"cause", or_null(QString::fromStdString(report.status.detail))},
        {"channel_id", report.session.channel_id},
        {"uplink_session_id", report.session.uplink_session_id},
        {"broadcast_id", or_null(report.session.broadcast_id)},
        {"source", report.session.source.uri},
        {"encoder", or_null(QString::fromStdString(stats.encoder))},
        {"bitrate_bps", qint64{stats.bitrate_bps}},
        {"uplink_bps", qint64{stats.uplink_bps}},
        {"capture_fps", stats.capture_fps},
        {"latency_to_relay_ms", or_null(stats.latency_to_relay_ms)},
        {"viewers", qint64{stats.viewers}},
        {"g2g_p50_ms", or_null(stats.g2g_p50_ms)},
        {"g2g_max_ms", or_null(stats.g2g_max_ms)},
    };
}

}  // namespace halvorune::desktop::stream
