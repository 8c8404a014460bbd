// The one form in which benchmarks report: our figure, its reference from the same run, and the limit.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace halvorune::bench {

inline double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double percentile(std::vector<double> samples, double share) {
    if (samples.empty()) return 0;
    std::ranges::sort(samples);
    return samples[static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1))];
}

inline double median(std::vector<double> samples) {
    return percentile(std::move(samples), 0.5);
}

struct Figure {
    std::string what;
    double ours = 0;
    std::string reference_name;
    double reference = 0;
    double limit = 0;
    std::string unit = "ms";
};

// Prints one line and tells whether the figure is within its limit.
inline bool report(const Figure& figure) {
    const bool within = figure.ours > 0 && figure.ours <= figure.limit;
    std::printf("%-46s %9.3f %-3s| %-34s %9.3f | limit %9.3f  %s\n", figure.what.c_str(), figure.ours,
                figure.unit.c_str(), figure.reference_name.c_str(), figure.reference, figure.limit,
                within ? "ok" : "OVER");
    std::fflush(stdout);
    return within;
}

}  // namespace halvorune::bench
