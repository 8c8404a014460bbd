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

// Our samples and the reference's, taken in turns, so that a change in the machine's load falls on both
// alike.
struct Rounds {
    std::vector<double> ours;
    std::vector<double> reference;

    void add(double our_sample, double reference_sample) {
        ours.push_back(our_sample);
        reference.push_back(reference_sample);
    }
    // Ours over the reference, round by round.
    std::vector<double> ratios() const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ours.size() && i < reference.size(); ++i) {
            if (reference[i] > 0) ratios.push_back(ours[i] / reference[i]);
        }
        return ratios;
    }
};

struct Figure {
    std::string what;
    double ours = 0;
    std::string reference_name;
    double reference = 0;
    double limit = 0;
    std::string unit = "ms";
    std::vector<double> ratios;  // Round by round, when the two took turns.
};

// Prints the figure, and tells whether it is within its limit.
inline bool report(const Figure& figure) {
    const bool within = figure.ours > 0 && figure.ours <= figure.limit;
    std::printf("%-46s %9.3f %-3s| %-34s %9.3f | limit %9.3f  %s\n", figure.what.c_str(), figure.ours,
                figure.unit.c_str(), figure.reference_name.c_str(), figure.reference, figure.limit,
                within ? "ok" : "OVER");
    if (!figure.ratios.empty()) {
        // The middle half of many rounds; all of a few.
        const bool many = figure.ratios.size() >= 20;
        std::printf("    ours / reference, round by round: median %.3f, %s %.3f to %.3f, of %zu rounds\n",
                    median(figure.ratios), many ? "middle half" : "all",
                    percentile(figure.ratios, many ? 0.25 : 0), percentile(figure.ratios, many ? 0.75 : 1),
                    figure.ratios.size());
    }
    std::fflush(stdout);
    return within;
}

}  // namespace halvorune::bench
