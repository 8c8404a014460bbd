/*
 * Stamps each frame with an id and a capture time, sends it as a burst of datagrams and records it
 * for the reports to come. A frame that went out whole may be followed by padding, as the planner
 * decides. Reports return through the rate controller first and then the planner, which relies on
 * the updated estimates.
 */
#include "media/transport/sender/uplink.h"

#include "base/clock.h"
#include "media/transport/sender/frame_counter.h"
#include "media/transport/wire/time_arithmetic.h"

namespace halvorune::media {
namespace {

// A round trip of 10 ms gives a clock quality of 50.
constexpr std::int64_t clock_quality_unit_ns = 200'000;

FragmentHeader header_for(const EncodedFrame& frame, FrameCounter::Id id, const RelayPath& path) {
    FragmentHeader header{.stream_id = path.stream_id(),
                          .frame_count = id.count,
                          .capture_ns = frame.capture_ns,
                          .epoch = id.epoch,
                          .key_id = path.key_id()};
    if (frame.key) header.flags |= key_frame_flag;
    // With a clock estimate the capture time moves to the relay's clock. The quality is capped one
    // below the unsynced mark, so a slow round trip is not mistaken for no clock.
    if (const auto clock = path.session().clock().best()) {
        header.capture_ns = wrapping_add(frame.capture_ns, clock->offset);
        header.clock_quality = static_cast<std::uint16_t>(
            std::min<std::int64_t>(clock->rtt / clock_quality_unit_ns, clock_not_synced - 1));
    }
    return header;
}

// Holds the path by reference, so it must not outlive the call it is made for.
Fragmenter::Send sender_on(const RelayPath& path) {
    return [&path](std::span<const ByteView> batch) { return send_datagrams(path.socket(), batch); };
}

}  // namespace

Uplink::Uplink(const SenderTransportConfig& config, std::int64_t now)
    : probing_(config.probing),
      fragmenter_(config.parity_share),
      rate_(config.min_bitrate, config.max_bitrate, config.rate_factor, config.parity_share),
      planner_(now) {}

void Uplink::set_bounds(int min, int max, std::int64_t now) {
    rate_.set_bounds(min, max, now);
    planner_.reset(now);
}

// Throughput samples survive a switch, while the planner forgets any cluster still in flight on
// the old path.
void Uplink::on_path_switched(bool to_another_relay, std::int64_t now) {
    if (to_another_relay) rate_.forget_delays();
    planner_.reset(now);
}

bool Uplink::accepts(const EncodedFrame& frame) {
    return !frame.data.empty() && frame.data.size() <= max_frame_size;
}

bool Uplink::send(const EncodedFrame& frame, RelayPath& path, bool path_pending,
                  const KeyFrameThrottle& key_frames) {
    if (!accepts(frame)) return false;
    const auto id = next_process_frame_id();
    if (!id) return false;
    const FragmentHeader header = header_for(frame, *id, path);

    const std::int64_t start = steady_now_ns();
    const std::optional<Burst> sent =
        fragmenter_.send_frame(header, frame.data, path.cipher(), sender_on(path));
    if (!sent) return false;
    const Burst& burst = *sent;
    const std::int64_t end = steady_now_ns();

    // The transport runs send and on_report under one lock, so no report is handled before this
    // record exists.
    rate_.on_frame_sent(id->count, {.send_start = start, .send_duration = end - start, .key = frame.key});
    if (header.is_synced()) relay_capture_times_.put(id->count, header.capture_ns);
    ++frames_sent_;
    datagrams_sent_ += burst.accepted;
    // Multiplying first keeps the integer share exact: 7 of 10 datagrams from 12,000 bytes count
    // as 8,400.
    bytes_sent_ += burst.bytes * burst.accepted / burst.datagrams;

    // If the socket refused part of the frame, padding would only add to the load.
    if (probing_ && burst.accepted == burst.datagrams) {
        const bool hold_off = path_pending || key_frames.is_busy(end);
        const std::size_t probes = planner_.on_frame(end, burst.bytes, frame.key, hold_off, rate_);
        if (probes > 0) send_probes(header, probes, path);
    }
    return true;
}

// A cluster is a frame of its own, so that the relay reports on it apart.
void Uplink::send_probes(FragmentHeader header, std::size_t count, RelayPath& path) {
    const auto id = next_process_frame_id();
    if (!id) return;
    header.frame_count = id->count;
    header.epoch = id->epoch;

    const std::int64_t start = steady_now_ns();
    const Burst burst = fragmenter_.send_padding(header, count, path.cipher(), sender_on(path));
    // The probe mark keeps the cluster's delay out of the queuing estimate.
    rate_.on_frame_sent(id->count,
                        {.send_start = start, .send_duration = steady_now_ns() - start, .probe = true});
    planner_.on_cluster_sent(id->count, burst.accepted, start);
}

std::optional<int> Uplink::on_report(const ReceiveReport& report, std::int64_t now) {
    // The count reveals a new sample even when its value equals the last one.
    const std::uint64_t samples_before = rate_.samples_taken();
    const std::optional<int> target = rate_.on_report(report, now);
    planner_.on_report(report, now, rate_.samples_taken() > samples_before, rate_);

    // Padding has no entry here, so the latency covers video alone.
    const std::int64_t* const captured = relay_capture_times_.find(report.frame_count);
    if (captured && report.received > 0) {
        const auto latency = checked_subtract(report.first_arrival_ns, *captured);
        // An error in the clock offset can make the difference negative; such a value is dropped.
        if (latency && *latency >= 0) relay_latency_.add(now, ns_to_ms(*latency));
    }
    return target;
}

SenderTransportStats Uplink::stats(std::int64_t now) const {
    const auto latency = relay_latency_.summary(now);
    return {
        .frames_sent = frames_sent_,
        .datagrams_sent = datagrams_sent_,
        .bytes_sent = bytes_sent_,
        .target_bitrate = rate_.target(),
        .estimate_bitrate =
            static_cast<int>(std::min<double>(rate_.median_15(), std::numeric_limits<int>::max())),
        .queuing_delay_ms = rate_.queuing_delay(now),
        .relay_latency_ms = latency ? std::optional(latency->p50) : std::nullopt,
        .weak_uplink = rate_.weak_uplink(),
        .probes_sent = planner_.probes_sent(),
        .probe_bytes_sent = planner_.probe_bytes_sent(),
    };
}

}  // namespace halvorune::media
