#include "stage/relay/uplink_meter.h"

#include "base/clock.h"
#include "media/transport/wire/time_arithmetic.h"

namespace halvorune::stage {
namespace {

using namespace std::chrono_literals;

// From a frame's latest datagram, not its first: on a narrow link a key frame takes far longer than this.
constexpr std::int64_t report_timeout_ns = to_ns(50ms);

// The relay cannot authenticate a frame count, so one that is far ahead must not silence the reports for
// long.
constexpr std::uint32_t max_reordered_frames = 64;

}  // namespace

void UplinkMeter::on_fragment(const media::Fragment& fragment, std::int64_t arrival_ns, const Send& send) {
    const media::FragmentHeader& header = fragment.header;
    if (!header.is_padding()) count_bytes(fragment.datagram.size(), arrival_ns);
    if (is_behind(header)) return;

    if (!newest_ || header.epoch != newest_->epoch || header.frame_count != newest_->frame_count) {
        finish(send);
        newest_ = header;
        seen_.reset();
        open_ = {.stream_id = header.stream_id,
                 .frame_count = header.frame_count,
                 .first_arrival_ns = arrival_ns,
                 .expected = media::saturate_u16(header.fragment_count())};
    }
    if (!open_ || seen_[header.index]) return;

    seen_[header.index] = true;
    open_->last_arrival_ns = arrival_ns;
    open_->bytes += fragment.datagram.size();
    if (++open_->received == open_->expected) finish(send);
}

void UplinkMeter::on_time(std::int64_t now, const Send& send) {
    if (now >= next_due()) finish(send);
}

std::int64_t UplinkMeter::next_due() const {
    return open_ ? open_->last_arrival_ns + report_timeout_ns : media::never;
}

bool UplinkMeter::is_behind(const media::FragmentHeader& header) const {
    if (!newest_ || header.epoch != newest_->epoch) return false;
    const std::uint32_t frames_behind = newest_->frame_count - header.frame_count;
    return frames_behind > 0 && frames_behind <= max_reordered_frames;
}

void UplinkMeter::finish(const Send& send) {
    if (open_) send(*open_);
    open_.reset();
}

void UplinkMeter::count_bytes(std::size_t bytes, std::int64_t now) {
    const std::int64_t second = now / to_ns(1s);
    if (second > second_) {
        bytes_last_second_ = second == second_ + 1 ? bytes_this_second_ : 0;
        bytes_this_second_ = 0;
        second_ = second;
    }
    bytes_this_second_ += bytes;
}

double UplinkMeter::bitrate(std::int64_t now) const {
    const std::int64_t seconds_on = now / to_ns(1s) - second_;
    if (seconds_on > 1) return 0;
    return 8.0 * static_cast<double>(seconds_on == 1 ? bytes_this_second_ : bytes_last_second_);
}

}  // namespace halvorune::stage
