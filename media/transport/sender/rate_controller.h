// Turns the relay's receive reports into a target bit rate: quickly down when delay builds or throughput
// falls, slowly up when there is room. It owns no clock, socket or lock.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "media/transport/frame_table.h"
#include "media/transport/wire/messages.h"

namespace halvorune::media {

struct SentFrameRecord {
    std::int64_t send_start = 0;
    std::int64_t send_duration = 0;  // Until the socket had taken the last datagram.
    bool key = false;
    bool probe = false;  // A cluster of padding, not video.
};

// Rates are in bit/s. A bit rate is the video's own; throughput is all that crosses the wire.
class RateController {
public:
    RateController(int min, int max, double rate_factor, double parity_share);

    // Restarts the target at `max`.
    void set_bounds(int min, int max, std::int64_t now);

    // Delays are measured against the relay's clock, so they mean nothing on another relay.
    void forget_delays();

    void on_frame_sent(std::uint32_t frame_count, const SentFrameRecord& frame);

    // Gives the new target, when the report changes it.
    std::optional<int> on_report(const ReceiveReport& report, std::int64_t now);

    int min() const { return min_; }
    int max() const { return max_; }
    int target() const { return target_; }

    // In milliseconds; 0 when reports have stopped.
    double queuing_delay(std::int64_t now) const;
    bool weak_uplink() const;

    // Throughput: each is 0 until the first sample.
    double median_15() const { return median_15_; }
    double median_3() const { return median_3_; }
    double latest_sample() const { return samples_.front(); }
    std::uint64_t samples_taken() const { return samples_taken_; }

    // What a bit rate becomes with parity and headers, and the throughput at which it would be the target.
    double wire_rate(double bitrate) const { return overhead_ * bitrate; }
    double throughput_needed(double bitrate) const { return wire_rate(bitrate) / rate_factor_; }

private:
    struct DelaySample {
        std::int64_t at = 0;
        std::int64_t delay = 0;
    };

    bool measure_delay(const ReceiveReport& report, const SentFrameRecord& frame, std::int64_t now);
    void measure_throughput(const ReceiveReport& report, const SentFrameRecord& frame);
    double median_of_newest(std::size_t count) const;
    bool is_key(std::uint32_t frame_count) const;
    double effective_delay(std::uint32_t frame_count) const;
    int choose_target(double delay_ms, std::int64_t now) const;
    int round_and_clamp(double bitrate) const;

    int min_;
    int max_;
    double rate_factor_;
    double overhead_;
    int target_;
    std::optional<std::int64_t> last_change_at_;
    std::int64_t last_report_at_ = 0;
    FrameTable<SentFrameRecord> sent_;

    std::array<double, 15> samples_{};  // Newest first.
    std::uint64_t samples_taken_ = 0;
    double median_15_ = 0;
    double median_3_ = 0;

    std::deque<DelaySample> delays_;
    double queuing_delay_ms_ = 0;
    double previous_delay_ms_ = 0;
    bool rising_ = false;
};

}  // namespace halvorune::media
