// The real programs against the stage: latency, the time to a first picture, and processor time.
#include <QCoreApplication>

#include <cstdlib>

#include "bench/latency/stage_costs.h"
#include "bench/programs/observers.h"
#include "bench/report.h"
#include "tests/support/qt.h"

namespace halvorune::bench {
namespace {

using namespace std::chrono_literals;
using test::Studio;
namespace seeded = stage::seeded;

constexpr media::Mode hd{1280, 720, 50};
constexpr media::Mode full_hd{1920, 1080, 60};
// The programs and their references take turns, round by round, so that a change in the machine's load falls
// on both alike.
constexpr int rounds = 5;
constexpr std::size_t reference_frames = 100;

QString pattern(const media::Mode& mode) {
    return QString::fromStdString("pattern:" + format_mode(mode));
}

media::PixelSize tile_size(const Studio& studio) {
    const QRect tile = ScreenObserver(studio.watchers_display()).video_windows().at(0);
    return {tile.width(), tile.height()};
}

StageCosts costs_alone(const media::Mode& mode, media::PixelSize tile) {
    const test::XServer server(1920, 1080);
    setenv("DISPLAY", server.display().c_str(), 1);
    return measure_stage_costs(mode, tile, reference_frames);
}

Figure compared(std::string what, const Rounds& rounds, std::string reference_name, double factor,
                double allowance, std::string unit = "ms") {
    const double reference = median(rounds.reference);
    return {.what = std::move(what),
            .ours = median(rounds.ours),
            .reference_name = std::move(reference_name),
            .reference = reference,
            .limit = factor * reference + allowance,
            .unit = std::move(unit),
            .ratios = rounds.ratios()};
}

bool glass_to_glass(const std::string& name, const media::Mode& mode) {
    constexpr int samples = 3;
    Rounds latencies;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> medians;
        media::PixelSize tile;
        {
            Studio studio;
            const test::Program& sender = studio.go_live("Main", pattern(mode));
            studio.sign_in(seeded::viewer, 1);
            test::serve_for(5s);
            while (medians.size() < samples) {
                medians.push_back(test::sender_of(sender)["g2g_p50_ms"].toDouble());
                test::serve_for(2s);
            }
            tile = tile_size(studio);
        }
        latencies.add(median(medians), costs_alone(mode, tile).sum());
    }
    return report(
        compared("glass to glass, " + name + ", median", latencies, "encode + decode + draw", 1.25, 1));
}

bool first_picture() {
    constexpr int ticks = 7;
    Studio studio;
    studio.go_live("Main", pattern(hd));
    studio.sign_in(seeded::viewer, 1);
    const ScreenObserver screen(studio.watchers_display());
    const auto has_picture = [&] { return screen.count(ScreenObserver::Bars::whole) == 1; };
    // The reference draws on a screen of its own, while the programs run as they do for the ticks.
    const test::XServer reference_screen(1920, 1080);
    setenv("DISPLAY", reference_screen.display().c_str(), 1);
    FirstPictureCost reference(hd, tile_size(studio));
    Rounds times;
    for (int round = 0; round < ticks; ++round) {
        tick_channel(studio, 0);
        // The pool lets go after 3 s and the relay after 3 s more; the rest moves the tick through the GOP.
        test::serve_for(6500ms + round * 290ms);
        if (has_picture()) throw std::runtime_error("the click missed the Channel's row");
        const auto start = std::chrono::steady_clock::now();
        tick_channel(studio, 0);
        if (!test::run_until([&] { return has_picture(); })) throw std::runtime_error("no picture");
        times.add(milliseconds_since(start), reference.measure());
    }
    return report(compared("tick to first picture, median", times, "one frame's decode and draw", 0, 300));
}

bool four_tiles() {
    constexpr int tile_rounds = 3;
    Rounds usage;
    for (int round = 0; round < tile_rounds; ++round) {
        double ours = 0;
        media::PixelSize tile;
        {
            Studio studio;
            for (const QString& channel : Studio::channels) studio.go_live(channel, pattern(hd));
            test::Program& viewer = studio.sign_in(seeded::viewer, 4);
            test::serve_for(3s);
            ours = cpu_percent(viewer, 10s);
            tile = tile_size(studio);
        }
        usage.add(ours, 4 * hd.fps_num * costs_alone(hd, tile).decode_and_draw_cpu / 10);
    }
    return report(
        compared("processor, Viewer of four 720p50 tiles", usage, "decoding and drawing alone", 1.5, 0, "%"));
}

bool idle_window(const QString& email) {
    Studio studio;
    test::Program& program = studio.sign_in(email);
    test::serve_for(3s);
    return report(
        {"processor, idle, " + email.toStdString(), cpu_percent(program, 15s), "one core", 100, 1, "%"});
}

}  // namespace
}  // namespace halvorune::bench

int main(int argc, char** argv) {
    using namespace halvorune::bench;
    const QCoreApplication application(argc, argv);
    const bool within[] = {
        glass_to_glass("720p50", hd), glass_to_glass("1080p60", full_hd), first_picture(), four_tiles(),
        idle_window(seeded::viewer),  idle_window(seeded::admin)};
    return std::ranges::count(within, false) == 0 ? 0 : 1;
}
