// Recent measurements and their percentiles. It allocates only when it is made. Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace halvorune::media {

struct SampleSummary {
    std::size_t count = 0;
    double p50 = 0;
    double p95 = 0;
    double max = 0;

    bool operator==(const SampleSummary&) const = default;
};

class SampleWindow {
public:
    // The defaults suit a latency for each frame.
    explicit SampleWindow(std::int64_t window_ns = 2'000'000'000, std::size_t capacity = 512);

    // Overwrites the oldest sample when full.
    void add(std::int64_t at, double value);
    void clear();

    // Nothing when no sample lies in the window.
    std::optional<SampleSummary> summary(std::int64_t now) const;

private:
    struct Sample {
        std::int64_t at = 0;
        double value = 0;
    };

    std::int64_t window_ns_;
    std::vector<Sample> ring_;
    std::size_t added_ = 0;
    mutable std::vector<double> sorted_;
};

}  // namespace halvorune::media
