#include "media/transport/receiver/viewer_reporter.h"

#include <utility>

#include "base/clock.h"
#include "media/transport/wire/time_arithmetic.h"

namespace halvorune::media {
namespace {

constexpr std::int64_t report_interval_ns = to_ns(std::chrono::seconds(2));

Latencies latencies_of(const std::optional<SampleSummary>& summary) {
    if (!summary) return {};
    return {.p50_ms = summary->p50, .p95_ms = summary->p95, .max_ms = summary->max};
}

}  // namespace

void ViewerReporter::restart(std::int64_t now) {
    const std::scoped_lock lock(mutex_);
    last_report_at_ = now;
    frames_shown_ = 0;
    latency_.clear();
}

void ViewerReporter::frame_delivered(std::uint64_t frame_count, std::int64_t local_capture_ns) {
    const std::scoped_lock lock(mutex_);
    capture_times_.put(frame_count, local_capture_ns);
}

void ViewerReporter::frame_shown(std::uint64_t frame_count, std::int64_t shown_ns) {
    const std::scoped_lock lock(mutex_);
    ++frames_shown_;
    const std::int64_t* const captured = capture_times_.find(frame_count);
    if (captured && *captured > 0 && shown_ns >= *captured)
        latency_.add(shown_ns, ns_to_ms(shown_ns - *captured));
}

void ViewerReporter::set_hardware_decoding(bool hardware) {
    const std::scoped_lock lock(mutex_);
    hardware_decoding_ = hardware;
}

Latencies ViewerReporter::latencies(std::int64_t now) const {
    const std::scoped_lock lock(mutex_);
    return latencies_of(latency_.summary(now));
}

std::int64_t ViewerReporter::next_due() const {
    const std::scoped_lock lock(mutex_);
    return last_report_at_ + report_interval_ns;
}

ViewerReport ViewerReporter::take_report(std::uint32_t stream_id, const ReceiverStats& totals,
                                         std::int64_t now) {
    const std::scoped_lock lock(mutex_);
    const ReceiverStats before = std::exchange(reported_, totals);
    const std::int64_t interval_ns = now - std::exchange(last_report_at_, now);
    return {.stream_id = stream_id,
            .sequence = ++sequence_,
            .interval_ms = saturate_u16(interval_ns / 1'000'000),
            .frames_shown = saturate_u16(std::exchange(frames_shown_, 0)),
            .frames_lost = saturate_u16(totals.frames_lost - before.frames_lost),
            .fragments_recovered = saturate_u16(totals.fragments_recovered - before.fragments_recovered),
            .latency = latencies_of(latency_.summary(now)),
            .loss_ppm = totals.loss_ppm,
            .hardware_decoding = hardware_decoding_};
}

}  // namespace halvorune::media
