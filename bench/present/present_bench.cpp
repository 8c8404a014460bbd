// How long the presenter's surface takes to draw one frame: a 1080p picture fitted into a 720p window,
// with an overlay and the watermark, as a tile shows it; and how late the wait that paces frames ends, at
// 60 frames a second, beside a plain sleep's. On Linux it also runs the Windows build's copy of this program
// under Wine, when there is one, and sets the figures side by side: Wine renders in software and does not
// round waits as Windows does, so those are for information.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/present/window.h"
#include "bench/report.h"
#include "media/present/scene.h"
#include "platform/timer.h"

namespace halvorune::bench {
namespace {

using media::PixelSize;

constexpr PixelSize picture_size{1920, 1080};
constexpr PixelSize window_size{1280, 720};
constexpr int pictures_kept = 8;
constexpr int frames = 240;

// Moving bars in limited-range video.
std::shared_ptr<const media::Picture> bars(int number) {
    constexpr std::uint8_t colours[][3] = {{235, 128, 128}, {219, 16, 138}, {188, 154, 16}, {173, 42, 26},
                                           {78, 214, 230},  {63, 102, 240}, {32, 240, 118}, {16, 128, 128}};
    const int width = picture_size.width, height = picture_size.height;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(width * height * 3 / 2);
    std::uint8_t* const luma = bytes->data();
    std::uint8_t* const chroma = luma + width * height;
    for (int x = 0; x < width; ++x) {
        const auto& colour = colours[((x + 24 * number) * 8 / width) % 8];
        for (int y = 0; y < height; ++y) luma[y * width + x] = colour[0];
        for (int y = 0; y < height / 2; ++y) chroma[y * width + x] = colour[1 + x % 2];
    }
    const std::uint8_t* data = bytes->data();
    return std::make_shared<const media::Picture>(media::Picture{
        .storage =
            media::CpuPlanes{media::PixelFormat::nv12, {{{data, width}, {data + width * height, width}}}},
        .width = width,
        .height = height,
        .owner = bytes});
}

double median_draw_ms() {
    std::vector<std::shared_ptr<const media::Picture>> pictures;
    for (int i = 0; i < pictures_kept; ++i) pictures.push_back(bars(i));
    auto badge = std::make_shared<std::vector<std::uint8_t>>(160 * 40 * 4, 200);
    const std::vector<media::OverlayBitmap> overlays{
        {badge, 160, 40, 160 * 4, media::OverlayBitmap::Anchor::top_right, 12, 12}};

    const auto window = make_bench_window(window_size);
    auto surface = platform::DrawingSurface::create();
    if (!surface) {
        std::fprintf(stderr, "no drawing surface: %s\n", surface.error().c_str());
        return 0;
    }
    media::ScenePainter painter;
    media::Scene scene{.window = window->native(),
                       .size = window_size,
                       .overlays = std::make_shared<const std::vector<media::OverlayBitmap>>(overlays),
                       .watermark = {12345678, 0.2F}};
    std::vector<double> samples;
    for (int number = 0; number < frames; ++number) {
        window->serve();
        scene.picture = pictures[number % pictures_kept];
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = painter.paint(**surface, scene, std::chrono::milliseconds(40 * number));
        if (outcome == platform::DrawingSurface::Outcome::ok) samples.push_back(milliseconds_since(start));
    }
    return median(samples);
}

// The median of how late each of two seconds of waits at 60 frames a second ends.
template <typename Wait>
double median_lateness_ms(Wait&& wait_until) {
    using Steady = std::chrono::steady_clock;
    constexpr auto interval = std::chrono::nanoseconds(std::chrono::seconds(1)) / 60;
    std::vector<double> lateness;
    Steady::time_point due = Steady::now();
    for (int frame = 0; frame < 120; ++frame) {
        due += interval;
        wait_until(due);
        lateness.push_back(std::chrono::duration<double, std::milli>(Steady::now() - due).count());
    }
    return median(lateness);
}

double precise_lateness_ms() {
    platform::PreciseWait wait;
    return median_lateness_ms([&](auto due) { wait.wait_until(due); });
}

double plain_lateness_ms() {
    return median_lateness_ms([](auto due) { std::this_thread::sleep_until(due); });
}

// The Windows build's copy of this program, beside this one's build folder.
std::filesystem::path windows_program() {
    if (const char* given = std::getenv("HALVORUNE_WINDOWS_BIN"))
        return std::filesystem::path(given) / "present_bench.exe";
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return self.parent_path() / "../../windows/bin/present_bench.exe";
}

// Through the Windows build's own way into Wine, so that Wine draws as it does for the program's tests.
struct Figures {
    double draw_ms = 0;
    double precise_lateness_ms = 0;
    double plain_lateness_ms = 0;
};

Figures measure() {
    return {.draw_ms = median_draw_ms(),
            .precise_lateness_ms = precise_lateness_ms(),
            .plain_lateness_ms = plain_lateness_ms()};
}

Figures under_wine(const std::filesystem::path& program) {
    const auto wine_run = program.parent_path() / "../wine-run";
    const std::string command =
        "'" + wine_run.string() + "' '" + program.string() + "' --figures 2>/dev/null";
    FILE* output = popen(command.c_str(), "r");
    Figures figures;
    if (!output) return figures;
    if (std::fscanf(output, "%lf %lf %lf", &figures.draw_ms, &figures.precise_lateness_ms,
                    &figures.plain_lateness_ms) != 3) {
        figures = {};
    }
    pclose(output);
    return figures;
}

// The pacing wait ends within a tenth of a frame, where Windows's plain one may end most of a frame late.
constexpr double most_lateness_ms = 1000.0 / 60 / 10;

bool report_lateness(const std::string& where, const Figures& figures, double limit) {
    return report({.what = "pacing wait, median lateness at 60/s" + where,
                   .ours = figures.precise_lateness_ms,
                   .reference_name = "a plain sleep, same waits",
                   .reference = figures.plain_lateness_ms,
                   .limit = limit});
}

}  // namespace
}  // namespace halvorune::bench

int main(int argc, char** argv) {
    using namespace halvorune::bench;
    const Figures ours = measure();
    if (argc > 1 && std::strcmp(argv[1], "--figures") == 0) {
        std::printf("%.3f %.3f %.3f\n", ours.draw_ms, ours.precise_lateness_ms, ours.plain_lateness_ms);
        return ours.draw_ms > 0 ? 0 : 1;
    }
    bool within = report({.what = "surface draw, 1080p into 720p",
                          .ours = ours.draw_ms,
                          .reference_name = "a frame at 60 Hz",
                          .reference = 1000.0 / 60,
                          .limit = 1000.0 / 60});
    within &= report_lateness("", ours, most_lateness_ms);
    const auto windows = windows_program();
    if (std::filesystem::exists(windows)) {
        // Wine draws in software here and does not round waits: no limit, only the comparison.
        const Figures wine = under_wine(windows);
        report({.what = "Direct3D 11 draw under Wine, 1080p into 720p",
                .ours = wine.draw_ms,
                .reference_name = "the surface here, same pictures",
                .reference = ours.draw_ms,
                .limit = 1000});
        report_lateness(" under Wine", wine, 1000);
    }
    return within ? 0 : 1;
}
