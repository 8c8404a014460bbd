// How fast a counter has grown over the last second. No clock, no thread.
#pragma once

#include <cstdint>
#include <deque>

namespace halvorune::media {

class RateMeter {
public:
    double per_second(std::uint64_t total, std::int64_t now_ns) {
        samples_.push_back({total, now_ns});
        while (samples_.size() > 2 && now_ns - samples_[1].at_ns >= second_ns) samples_.pop_front();
        const Sample& oldest = samples_.front();
        if (now_ns == oldest.at_ns) return 0;
        return static_cast<double>(total - oldest.total) * second_ns /
               static_cast<double>(now_ns - oldest.at_ns);
    }

private:
    static constexpr std::int64_t second_ns = 1'000'000'000;

    struct Sample {
        std::uint64_t total;
        std::int64_t at_ns;
    };
    std::deque<Sample> samples_;
};

}  // namespace halvorune::media
