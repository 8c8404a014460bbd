/*
 * Matches each report to the record of the frame it answers and measures queuing delay and link
 * throughput from the pair. Delay is taken against the least of a sliding window; throughput keeps
 * its newest samples and two medians, a steady one and a quick one. Both are then weighed against
 * the present target, so a frame must be recorded before its report comes in.
 */
#include "media/transport/sender/rate_controller.h"

#include <cmath>

#include "base/clock.h"
#include "media/transport/wire/time_arithmetic.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;

constexpr double header_share = 0.03;
constexpr double target_step = 250'000;

constexpr std::int64_t delay_window_ns = to_ns(10s);
constexpr std::int64_t delay_lifetime_ns = to_ns(300ms);
constexpr double noticeable_delay_ms = 5;
constexpr double backlog_delay_ms = 15;
constexpr double congested_delay_ms = 50;

constexpr int min_sampled_datagrams = 4;
constexpr std::int64_t min_sampled_span_ns = to_ns(300us);

constexpr double collapsed_throughput_share = 0.7;  // The short median against the long one.
constexpr double steady_throughput_share = 0.9;
constexpr double draining_rate_factor = 0.5;

constexpr double severe_decrease_share = 0.7;  // A new target against the present one.
constexpr double decrease_share = 0.85;
constexpr double increase_share = 1.15;
constexpr std::int64_t change_interval_ns = to_ns(1s);
constexpr std::int64_t severe_change_interval_ns = to_ns(150ms);

}  // namespace

// The maximum wins over a larger minimum, which keeps the range valid for std::clamp. With a
// parity share of 0.2 the overhead is 1.23.
RateController::RateController(int min, int max, double rate_factor, double parity_share)
    : min_(std::min(min, max)),
      max_(max),
      rate_factor_(rate_factor),
      overhead_(parity_share + 1 + header_share),
      target_(max) {}

// Throughput samples survive. Stamping the change holds the new target for 1 s, or 150 ms if a
// severe decrease is due.
void RateController::set_bounds(int min, int max, std::int64_t now) {
    min_ = std::min(min, max);
    max_ = target_ = max;
    last_change_at_ = now;
}

void RateController::forget_delays() {
    delays_.clear();
    queuing_delay_ms_ = previous_delay_ms_ = 0;
    rising_ = false;
}

void RateController::on_frame_sent(std::uint32_t frame_count, const SentFrameRecord& frame) {
    sent_.put(frame_count, frame);
}

std::optional<int> RateController::on_report(const ReceiveReport& report, std::int64_t now) {
    const SentFrameRecord* const frame = sent_.find(report.frame_count);
    if (report.received == 0 || !frame) return std::nullopt;
    // Padding queues behind the frame that it follows, so its delay says nothing of the link.
    if (!frame->probe && !measure_delay(report, *frame, now)) return std::nullopt;
    last_report_at_ = now;
    measure_throughput(report, *frame);
    if (!(median_15_ > 0)) return std::nullopt;

    const double delay_ms = effective_delay(report.frame_count);
    if (!frame->probe) {
        // It takes two successive delays: 6 then 6 ms is rising, 4 then 40 ms is not yet.
        rising_ = previous_delay_ms_ > noticeable_delay_ms && delay_ms >= previous_delay_ms_;
        previous_delay_ms_ = delay_ms;
    }

    const int target = choose_target(delay_ms, now);
    if (target == target_) return std::nullopt;
    last_change_at_ = now;
    return target_ = target;
}

double RateController::queuing_delay(std::int64_t now) const {
    return now - last_report_at_ <= delay_lifetime_ns ? queuing_delay_ms_ : 0;
}

// True when even the minimum bit rate needs more than the measured throughput supports; false
// until there is a sample.
bool RateController::weak_uplink() const {
    return median_15_ > 0 && min_ > median_15_ * rate_factor_ / overhead_;
}

// The one-way delay above the least of the window: the offset between the two clocks cancels.
// False for an arrival time so far off that it overflows.
bool RateController::measure_delay(const ReceiveReport& report, const SentFrameRecord& frame,
                                   std::int64_t now) {
    const auto delay = checked_subtract(report.first_arrival_ns, frame.send_start);
    if (!delay) return false;

    while (!delays_.empty() && now - delays_.front().at > delay_window_ns) delays_.pop_front();
    // Starting from the new delay keeps the result at zero or above. If the window's least is 1000
    // ms, clock offset included, a delay of 1012 ms means 12 ms of queue.
    std::int64_t baseline = *delay;
    for (const DelaySample& sample : delays_) baseline = std::min(baseline, sample.delay);
    const auto queuing = checked_subtract(*delay, baseline);
    if (!queuing) return false;

    delays_.push_back({.at = now, .delay = *delay});
    queuing_delay_ms_ = ns_to_ms(*queuing);
    return true;
}

// A burst leaves us at once and reaches the relay at the pace of the narrowest link.
void RateController::measure_throughput(const ReceiveReport& report, const SentFrameRecord& frame) {
    // An overflow becomes a zero span, which yields no sample. A burst that took 1 ms to send must
    // arrive over more than 2 ms, or its spread may be the sender's own.
    const std::int64_t span = checked_subtract(report.last_arrival_ns, report.first_arrival_ns).value_or(0);
    const bool spread_by_network = span > min_sampled_span_ns && span > 2 * frame.send_duration;
    if (report.received < min_sampled_datagrams || !spread_by_network) return;

    // The first datagram only starts the span.
    const double bits = report.bytes * 8.0 * (report.received - 1) / report.received;
    std::shift_right(samples_.begin(), samples_.end(), 1);
    // Eleven datagrams of 1200 bytes arriving over 10 ms leave 96,000 bits after the first, hence
    // 9.6 Mbit/s.
    samples_.front() = bits * 1e9 / static_cast<double>(span);
    ++samples_taken_;
    median_15_ = median_of_newest(15);
    median_3_ = median_of_newest(3);
}

// Needs at least one sample and skips slots not yet filled. It reorders a copy, because samples_
// must stay newest first; of two samples it takes the larger.
double RateController::median_of_newest(std::size_t count) const {
    auto copy = samples_;
    const auto newest = std::span(copy).first(std::min<std::uint64_t>(count, samples_taken_));
    const auto middle = newest.begin() + std::ssize(newest) / 2;
    std::ranges::nth_element(newest, middle);
    return *middle;
}

bool RateController::is_key(std::uint32_t frame_count) const {
    const SentFrameRecord* const frame = sent_.find(frame_count);
    return frame && frame->key;
}

// A key frame's burst delays what follows it, even on a link with room.
double RateController::effective_delay(std::uint32_t frame_count) const {
    const bool behind_key = is_key(frame_count) || is_key(frame_count - 1) || is_key(frame_count - 2);
    return behind_key && queuing_delay_ms_ < congested_delay_ms ? 0 : queuing_delay_ms_;
}

int RateController::choose_target(double delay_ms, std::int64_t now) const {
    const bool congested =
        rising_ || delay_ms > congested_delay_ms || median_15_ * collapsed_throughput_share > median_3_;
    // The smaller median lets a collapse act early: with 10 Mbit/s long and 6 short, 6 is used.
    const double throughput = congested ? std::min(median_15_, median_3_) : median_15_;
    const bool draining = rising_ && delay_ms > backlog_delay_ms;
    const double factor = draining ? std::min(rate_factor_, draining_rate_factor) : rate_factor_;

    const std::int64_t since_change = last_change_at_ ? now - *last_change_at_ : never;
    const bool settled = since_change >= change_interval_ns;

    // From 8 Mbit/s, a factor of 0.8 and an overhead of 1.23 give 5.2, rounded down to 5 Mbit/s.
    // Against a target of 6 that is below 85% but above 70%, so it waits the full second.
    const int down = round_and_clamp(factor * throughput / overhead_);
    const bool severe = congested && down <= severe_decrease_share * target_;
    if (down < decrease_share * target_ &&
        (settled || (severe && since_change >= severe_change_interval_ns))) {
        return down;
    }

    const int up = round_and_clamp(median_15_ * rate_factor_ / overhead_);
    const bool calm = median_3_ > steady_throughput_share * median_15_ && delay_ms < noticeable_delay_ms;
    return up > increase_share * target_ && calm && settled ? up : target_;
}

// Rounding comes before clamping, so a bound that is no multiple of the step is still returned
// exactly.
int RateController::round_and_clamp(double bitrate) const {
    return static_cast<int>(std::clamp<double>(std::floor(bitrate / target_step) * target_step, min_, max_));
}

}  // namespace halvorune::media
