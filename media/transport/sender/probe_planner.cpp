#include "media/transport/sender/probe_planner.h"

#include "base/clock.h"
#include "media/transport/wire/fragment.h"
#include "media/transport/wire/time_arithmetic.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t probe_size = max_datagram_size;
constexpr double min_cluster_bytes = 5 * probe_size;
constexpr double max_cluster_bytes = 32 * probe_size;
constexpr double budget_share = 0.1;

constexpr std::int64_t window_ns = to_ns(1s);
constexpr std::int64_t warm_up_ns = to_ns(1s);
constexpr std::int64_t answer_timeout_ns = to_ns(1s);
constexpr std::int64_t min_back_off_ns = to_ns(200ms);
constexpr std::int64_t max_back_off_ns = to_ns(2s);
constexpr std::int64_t min_frame_interval_ns = to_ns(4ms);
constexpr std::int64_t max_frame_interval_ns = to_ns(100ms);

constexpr int frames_after_key = 3;
constexpr int max_unanswered_run = 5;
constexpr double max_delay_ms = 5;
constexpr double max_loss_ratio = 0.02;

constexpr double light_stream_share = 0.5;  // Of the wire rate.
constexpr double usual_fill_share = 0.5;    // Of the capacity, for a frame and its cluster.
constexpr double utmost_fill_share = 0.8;

}  // namespace

void ProbePlanner::SentWindow::add(std::int64_t now, std::size_t bytes) {
    if (count_ == ring_.size()) drop_oldest();
    ring_[(oldest_ + count_++) % ring_.size()] = {now, bytes};
    bytes_ += bytes;
    while (now - ring_[oldest_].at >= window_ns) drop_oldest();
}

void ProbePlanner::SentWindow::drop_oldest() {
    bytes_ -= ring_[oldest_].bytes;
    oldest_ = (oldest_ + 1) % ring_.size();
    --count_;
}

void ProbePlanner::LossWindow::add(const ReceiveReport& report, std::int64_t now) {
    if (now - start_ >= window_ns) {
        previous_ratio_ = current_ratio();
        lost_ = expected_ = 0;
        start_ = now;
    }
    expected_ += report.expected;
    lost_ += report.expected - std::min(report.expected, report.received);
}

double ProbePlanner::LossWindow::current_ratio() const {
    return expected_ == 0 ? 0 : static_cast<double>(lost_) / static_cast<double>(expected_);
}

void ProbePlanner::reset(std::int64_t now) {
    sent_ = {};
    loss_ = LossWindow(now);
    last_frame_at_.reset();
    frame_interval_ = 0;
    non_key_run_ = 0;
    budget_ = 0;
    back_off_ = min_back_off_ns;
    not_before_ = now + warm_up_ns;
    in_flight_.reset();
    unanswered_run_ = 0;
}

std::size_t ProbePlanner::on_frame(std::int64_t now, std::size_t bytes, bool key, bool hold_off,
                                   const RateController& rate) {
    note_frame(now, bytes, key, rate);
    if (in_flight_ && now - in_flight_->sent_at > answer_timeout_ns) in_flight_.reset();

    const auto frame_bytes = static_cast<double>(bytes);
    if (hold_off || !may_probe(now, rate) || !stream_is_light(frame_bytes, rate)) return 0;

    const double cluster_bytes = std::min(budget_, room_after(frame_bytes, rate));
    if (cluster_bytes < min_cluster_bytes) return 0;
    const auto probes = static_cast<std::size_t>(cluster_bytes / probe_size);
    budget_ -= static_cast<double>(probes * probe_size);
    return probes;
}

void ProbePlanner::note_frame(std::int64_t now, std::size_t bytes, bool key, const RateController& rate) {
    sent_.add(now, bytes);
    non_key_run_ = key ? 0 : std::min(non_key_run_ + 1, frames_after_key);
    if (last_frame_at_) {
        const std::int64_t elapsed = now - *last_frame_at_;
        const std::int64_t interval = std::clamp(elapsed, min_frame_interval_ns, max_frame_interval_ns);
        frame_interval_ = frame_interval_ == 0 ? interval : (interval + 7 * frame_interval_) / 8;

        const double earned = ns_to_seconds(elapsed) * budget_share * rate.wire_rate(rate.target()) / 8;
        budget_ = std::min(max_cluster_bytes, budget_ + earned);
    }
    last_frame_at_ = now;
}

bool ProbePlanner::may_probe(std::int64_t now, const RateController& rate) const {
    const bool useful = unanswered_run_ < max_unanswered_run && rate.min() < rate.max();
    const bool due = !in_flight_ && now >= not_before_ && non_key_run_ == frames_after_key;
    const bool link_is_clear =
        rate.queuing_delay(now) <= max_delay_ms && loss_.loss_ratio() <= max_loss_ratio;
    return useful && due && link_is_clear;
}

bool ProbePlanner::stream_is_light(double frame_bytes, const RateController& rate) const {
    const double limit = light_stream_share * rate.wire_rate(rate.target());
    return sent_.sent_rate() < limit && frame_bytes < bytes_per_frame(limit);
}

// How much padding fits behind the frame without delaying the next one.
double ProbePlanner::room_after(double frame_bytes, const RateController& rate) const {
    const double capacity = rate.median_15() > 0
                                ? std::min({rate.median_15(), rate.median_3(), rate.latest_sample()})
                                : rate.throughput_needed(rate.target());
    const double room = bytes_per_frame(capacity) * usual_fill_share - frame_bytes;
    const bool least_cluster_fits =
        bytes_per_frame(capacity) * utmost_fill_share >= frame_bytes + min_cluster_bytes;
    return least_cluster_fits ? std::max(room, min_cluster_bytes) : room;
}

double ProbePlanner::bytes_per_frame(double bitrate) const {
    return bitrate / 8 * ns_to_seconds(frame_interval_);
}

void ProbePlanner::on_cluster_sent(std::uint32_t frame_count, std::size_t probes, std::int64_t at) {
    if (probes == 0) return;
    probes_sent_ += probes;
    in_flight_ = Cluster{.frame_count = frame_count, .sent_at = at, .probes = probes};
    not_before_ = at + back_off_;
}

void ProbePlanner::on_report(const ReceiveReport& report, std::int64_t now, bool sampled,
                             const RateController& rate) {
    if (in_flight_ && report.frame_count == in_flight_->frame_count) {
        in_flight_->answered = true;
        in_flight_->measured = sampled && report.received >= in_flight_->probes;
        return;
    }
    loss_.add(report, now);
    // Only the frame behind the cluster shows whether the cluster left a queue.
    if (in_flight_ && static_cast<std::int32_t>(report.frame_count - in_flight_->frame_count) > 0) {
        finish_cluster(*in_flight_, now, rate);
    }
}

void ProbePlanner::finish_cluster(Cluster cluster, std::int64_t now, const RateController& rate) {
    unanswered_run_ = cluster.answered ? 0 : unanswered_run_ + 1;

    const bool ample = rate.latest_sample() >= 2 * rate.throughput_needed(rate.max());
    const bool worth_repeating = cluster.measured && rate.queuing_delay(now) <= max_delay_ms && !ample;
    back_off_ = std::clamp(worth_repeating ? back_off_ / 2 : back_off_ * 2, min_back_off_ns, max_back_off_ns);
    not_before_ = cluster.sent_at + back_off_;
    in_flight_.reset();
}

std::uint64_t ProbePlanner::probe_bytes_sent() const {
    return probes_sent_ * probe_size;
}

}  // namespace halvorune::media
