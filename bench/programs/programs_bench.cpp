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
    return measure_stage_costs(mode, tile);
}

bool glass_to_glass(const std::string& name, const media::Mode& mode) {
    std::vector<double> medians;
    media::PixelSize tile;
    {
        Studio studio;
        const test::Program& sender = studio.go_live("Main", pattern(mode));
        studio.sign_in(seeded::viewer, 1);
        test::serve_for(5s);
        while (medians.size() < 7) {
            medians.push_back(test::sender_of(sender)["g2g_p50_ms"].toDouble());
            test::serve_for(2s);
        }
        tile = tile_size(studio);
    }
    const double alone = costs_alone(mode, tile).sum();
    return report({"glass to glass, " + name + ", median", median(medians), "encode + decode + draw", alone,
                   1.25 * alone + 1});
}

bool first_picture() {
    Studio studio;
    studio.go_live("Main", pattern(hd));
    studio.sign_in(seeded::viewer, 1);
    const ScreenObserver screen(studio.watchers_display());
    const auto has_picture = [&] { return screen.count(ScreenObserver::Bars::whole) == 1; };
    std::vector<double> times;
    for (int round = 0; round < 7; ++round) {
        tick_channel(studio, 0);
        // The pool lets go after 3 s and the relay after 3 s more; the rest moves the tick through the GOP.
        test::serve_for(6500ms + round * 290ms);
        if (has_picture()) throw std::runtime_error("the click missed the Channel's row");
        const auto start = std::chrono::steady_clock::now();
        tick_channel(studio, 0);
        if (!test::run_until([&] { return has_picture(); })) throw std::runtime_error("no picture");
        times.push_back(milliseconds_since(start));
    }
    return report(
        {"tick to first picture, median", median(times), "one frame interval", 1000.0 / hd.fps_num, 300});
}

bool four_tiles() {
    double ours = 0;
    media::PixelSize tile;
    {
        Studio studio;
        for (const QString& channel : Studio::channels) studio.go_live(channel, pattern(hd));
        test::Program& viewer = studio.sign_in(seeded::viewer, 4);
        test::serve_for(3s);
        ours = cpu_percent(viewer, 15s);
        tile = tile_size(studio);
    }
    const double alone = 4 * hd.fps_num * costs_alone(hd, tile).decode_and_draw_cpu / 10;
    return report({"processor, Viewer of four 720p50 tiles", ours, "decoding and drawing alone", alone,
                   1.5 * alone, "%"});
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
