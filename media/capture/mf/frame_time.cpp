/*
 * Turns a sample's times, counted in units of 100 ns, into nanoseconds on the steady clock. A
 * candidate is accepted only when it is positive and lies no more than a second before now. The
 * caller keeps `stream_offset` from one sample of a stream to the next.
 */
#include "media/capture/mf/frame_time.h"

#include <limits>

namespace halvorune::media::capture::mf {
namespace {

constexpr std::int64_t ns_per_tick = 100;
constexpr std::uint64_t longest_delay_ns = 1'000'000'000;

// The difference is taken unsigned, because a driver's times can lie further apart than a signed one holds.
bool at_most_a_second_before(std::int64_t earlier, std::int64_t later) {
    return earlier <= later &&
           static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier) <= longest_delay_ns;
}

bool is_recent(std::int64_t time, std::int64_t now) {
    return time > 0 && at_most_a_second_before(time, now);
}

std::optional<std::int64_t> to_ns(std::uint64_t ticks) {
    // Guards the multiplication. It also turns away negative sample times, which become huge when
    // cast to unsigned.
    if (ticks > std::numeric_limits<std::int64_t>::max() / ns_per_tick) return std::nullopt;
    return static_cast<std::int64_t>(ticks) * ns_per_tick;
}

}  // namespace

std::int64_t frame_time(std::optional<std::int64_t>& stream_offset, const SampleView& sample,
                        std::int64_t now_ns) {
    const std::optional<std::int64_t> device_ns = to_ns(sample.device_time);
    if (device_ns && is_recent(*device_ns, now_ns)) return *device_ns;

    const std::optional<std::int64_t> stream_ns = to_ns(static_cast<std::uint64_t>(sample.time));
    if (!stream_ns || now_ns < 0) return now_ns;

    const std::int64_t offset = now_ns - *stream_ns;
    // With 5.000 s stored, an offset of 5.020 s keeps it and the frame is dated 20 ms ago. An
    // offset of 4.990 s replaces it as the smaller delay, and 6.500 s replaces it because the gap
    // exceeds a second, as after a restart of the stream's clock.
    if (!stream_offset || !at_most_a_second_before(*stream_offset, offset)) stream_offset = offset;
    const std::int64_t time = *stream_offset + *stream_ns;
    return is_recent(time, now_ns) ? time : now_ns;
}

}  // namespace halvorune::media::capture::mf
