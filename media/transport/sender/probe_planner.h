// Small frames do not spread out on the way, so they do not show what the uplink could carry. The planner
// decides when to follow one with a cluster of padding that does, paid from a tenth of the wire rate.
// It owns no clock, socket or lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "media/transport/sender/rate_controller.h"

namespace halvorune::media {

class ProbePlanner {
public:
    explicit ProbePlanner(std::int64_t now) { reset(now); }

    // Forgets all but the totals.
    void reset(std::int64_t now);

    // After each frame, with the size of all its datagrams. Gives the probes to send now: 0, or 5 to 32.
    std::size_t on_frame(std::int64_t now, std::size_t bytes, bool key, bool hold_off,
                         const RateController& rate);
    void on_cluster_sent(std::uint32_t frame_count, std::size_t probes, std::int64_t at);

    // After the rate controller has had the report; `sampled` is whether it took a throughput sample from it.
    void on_report(const ReceiveReport& report, std::int64_t now, bool sampled, const RateController& rate);

    std::uint64_t probes_sent() const { return probes_sent_; }
    std::uint64_t probe_bytes_sent() const;

private:
    // The video of the last second.
    class SentWindow {
    public:
        void add(std::int64_t now, std::size_t bytes);
        double sent_rate() const { return 8.0 * static_cast<double>(bytes_); }

    private:
        struct Entry {
            std::int64_t at = 0;
            std::size_t bytes = 0;
        };
        void drop_oldest();

        std::array<Entry, 256> ring_{};
        std::size_t oldest_ = 0;
        std::size_t count_ = 0;
        std::size_t bytes_ = 0;
    };

    // The worse of this second's loss and that of the second before.
    class LossWindow {
    public:
        explicit LossWindow(std::int64_t now = 0) : start_(now) {}
        void add(const ReceiveReport& report, std::int64_t now);
        double loss_ratio() const { return std::max(previous_ratio_, current_ratio()); }

    private:
        double current_ratio() const;

        std::int64_t start_;
        std::uint64_t lost_ = 0;
        std::uint64_t expected_ = 0;
        double previous_ratio_ = 0;
    };

    struct Cluster {
        std::uint32_t frame_count = 0;
        std::int64_t sent_at = 0;
        std::size_t probes = 0;
        bool answered = false;
        bool measured = false;  // It arrived whole and gave a throughput sample.
    };

    void note_frame(std::int64_t now, std::size_t bytes, bool key, const RateController& rate);
    bool may_probe(std::int64_t now, const RateController& rate) const;
    bool stream_is_light(double frame_bytes, const RateController& rate) const;
    double room_after(double frame_bytes, const RateController& rate) const;
    double bytes_per_frame(double bitrate) const;
    void finish_cluster(Cluster cluster, std::int64_t now, const RateController& rate);

    SentWindow sent_;
    LossWindow loss_;
    std::optional<std::int64_t> last_frame_at_;
    std::int64_t frame_interval_ = 0;  // Smoothed; 0 until it is known.
    int non_key_run_ = 0;
    double budget_ = 0;  // Bytes.
    std::int64_t back_off_ = 0;
    std::int64_t not_before_ = 0;
    std::optional<Cluster> in_flight_;
    int unanswered_run_ = 0;
    std::uint64_t probes_sent_ = 0;
};

}  // namespace halvorune::media
