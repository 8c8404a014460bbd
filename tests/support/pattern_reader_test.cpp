// The benchmarks' eye on the tiles: a picture that is not whole must not pass for one.
#include "tests/support/pattern_reader.h"

#include <gmock/gmock.h>

namespace halvorune::test {
namespace {

using Bars = ShownBars;

constexpr int tile_width = 788;  // One of four tiles in a full-screen Viewer.

struct Stretch {
    int bar;  // White, yellow, ... black, as in the pattern; -1 for the watermark's grey over a dim picture.
    int length;
};

// Runs of 75 % bars, as BGRX, at that brightness.
std::vector<std::uint8_t> row_of(const std::vector<Stretch>& stretches, double brightness = 1) {
    std::vector<std::uint8_t> row;
    for (const auto [bar, length] : stretches) {
        const Colour rgb = bar < 0 ? Colour{95, 95, 95} : rgb_bars.at(bar);
        const double scale = bar < 0 ? 1 : brightness;
        for (int i = 0; i < length; ++i) {
            for (const int channel : {rgb[2], rgb[1], rgb[0], 0})
                row.push_back(static_cast<std::uint8_t>(channel * scale));
        }
    }
    return row;
}

// The bars of a tile whose picture starts `shift` pixels into bar `first`.
std::vector<Stretch> bars_from(int first, int shift) {
    constexpr int width = tile_width - 2 * frame_edge;
    std::vector<Stretch> stretches;
    for (int bar = first, left = width, length = 98 - shift; left > 0; bar = (bar + 1) % 8, length = 98) {
        stretches.push_back({bar, std::min(length, left)});
        left -= stretches.back().length;
    }
    return stretches;
}

TEST(ShownBars, OnlyWholeBarsInTheirOrderPass) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> row;
        Bars bars;
    } cases[] = {
        {"the bars in order", row_of(bars_from(0, 0)), Bars::whole},
        {"moved on, cut at both ends", row_of(bars_from(5, 40)), Bars::whole},
        {"two bars swapped", row_of({{0, 90}, {2, 98}, {1, 98}, {3, 98}, {4, 98}, {5, 98}, {6, 98}, {7, 94}}),
         Bars::damaged},
        // As a real one was seen: decoded against an older picture, a sliver of one bar shows in the next.
        {"a sliver of the bar before",
         row_of({{2, 32},
                 {3, 100},
                 {4, 98},
                 {5, 98},
                 {6, 97},
                 {7, 99},
                 {0, 100},
                 {1, 96},
                 {2, 8},
                 {1, 5},
                 {2, 39}}),
         Bars::damaged},
        {"a bar too wide", row_of({{0, 98}, {1, 120}, {2, 98}, {3, 98}, {4, 98}, {5, 98}, {6, 98}, {7, 64}}),
         Bars::damaged},
        {"too few bars", row_of({{3, 386}, {4, 386}}), Bars::damaged},
        {"dimmed", row_of(bars_from(2, 10), 0.35), Bars::absent},
        {"dimmed, under the watermark", row_of({{0, 300}, {-1, 24}, {1, 448}}, 0.35), Bars::absent},
        {"black", row_of({{7, 772}}), Bars::absent},
    };
    for (const auto& [what, row, bars] : cases) EXPECT_EQ(judge_shown_bars(row, tile_width), bars) << what;
}

}  // namespace
}  // namespace halvorune::test
