// Ten minutes of four senders and a Viewer whose tiles come and go. Nothing may grow: the last fifth of
// the run is held against the second, the first being for caches and pools to fill.
// Usage: soak_bench [seconds]
#include <QCoreApplication>

#include "bench/programs/observers.h"
#include "bench/report.h"
#include "tests/support/qt.h"

namespace halvorune::bench {
namespace {

using namespace std::chrono_literals;
using test::Studio;

struct Series {
    std::string name;
    std::string unit;
    double growth_allowed;  // On top of a tenth.
    std::vector<double> samples;

    double median_of_fifth(std::ptrdiff_t index) const {
        const std::ptrdiff_t size = std::ssize(samples);
        return median({samples.begin() + size * index / 5, samples.begin() + size * (index + 1) / 5});
    }
    bool is_flat() const {
        const double early = median_of_fifth(1);
        return report(
            {name + ", late", median_of_fifth(4), "early", early, 1.1 * early + growth_allowed, unit});
    }
    bool stays_under(double limit) const {
        return report({name + ", highest", percentile(samples, 1), "median", median(samples), limit, unit});
    }
};

struct ProgramSeries {
    explicit ProgramSeries(const std::string& who)
        : memory{who + "'s memory", "MB", 0},
          threads{who + "'s threads", "", 0},
          descriptors{who + "'s descriptors", "", 0} {}

    void sample(test::Program& program) {
        const Usage usage = usage_of(program);
        memory.samples.push_back(usage.resident_mb);
        threads.samples.push_back(usage.threads);
        descriptors.samples.push_back(usage.descriptors);
    }

    Series memory, threads, descriptors;
};

// Takes one tile away, now briefly and now for long enough to retire its engine, and brings it back.
void churn(const Studio& studio, const test::Program& viewer, int round) {
    for (const int tiles : {3, 4}) {
        tick_channel(studio, round % 4);
        if (!test::run_until([&] { return test::playing_tiles(viewer) == tiles; })) {
            throw std::runtime_error("the Viewer does not play " + std::to_string(tiles) + " tiles");
        }
        test::serve_for(tiles == 3 && round % 3 != 0 ? 3500ms : 500ms);
    }
}

bool soak(std::chrono::seconds time) {
    Studio studio;
    studio.stage.settings().list_requests = false;
    test::Program* sender = nullptr;
    for (const QString& channel : Studio::channels) sender = &studio.go_live(channel, "pattern:1280x720@50");
    test::Program& viewer = studio.sign_in(stage::seeded::viewer, 4);

    ProgramSeries of_sender("sender"), of_viewer("Viewer");
    Series latency{"glass to glass", "ms", 1};
    const auto end = std::chrono::steady_clock::now() + time;
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        churn(studio, viewer, round);
        of_sender.sample(*sender);
        of_viewer.sample(viewer);
        if (const double ms = test::sender_of(*sender)["g2g_p50_ms"].toDouble(); ms > 0)
            latency.samples.push_back(ms);
    }

    bool within = latency.is_flat();
    for (const auto& [series, limit_mb] : {std::pair{&of_sender, 250.0}, {&of_viewer, 400.0}}) {
        within &= series->memory.stays_under(limit_mb);
        for (const Series* one : {&series->memory, &series->threads, &series->descriptors})
            within &= one->is_flat();
    }
    return within;
}

}  // namespace
}  // namespace halvorune::bench

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    return halvorune::bench::soak(std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 600)) ? 0 : 1;
}
