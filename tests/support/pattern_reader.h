// Reads the test pattern back out of a frame, a decoded picture or a screenshot. It shares no code with
// the pattern, so that each checks the other.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "media/present/picture.h"

namespace halvorune::test {

// Y, Cb, Cr or R, G, B.
using Colour = std::array<int, 3>;

// White, yellow, cyan, green, magenta, red, blue, black.
using Bars = std::array<Colour, 8>;
inline constexpr Bars ycbcr_bars{{{180, 128, 128},
                                  {168, 44, 136},
                                  {145, 147, 44},
                                  {133, 63, 52},
                                  {63, 193, 204},
                                  {51, 109, 212},
                                  {28, 212, 120},
                                  {16, 128, 128}}};
inline constexpr Bars rgb_bars{{{191, 191, 191},
                                {191, 191, 0},
                                {0, 191, 191},
                                {0, 191, 0},
                                {191, 0, 191},
                                {191, 0, 0},
                                {0, 0, 191},
                                {0, 0, 0}}};

// Size and positions are the source's; for a scaled or shifted copy, `at` does the mapping.
struct Image {
    int width = 0;
    int height = 0;
    std::function<Colour(int x, int y)> at;
    Bars bars = ycbcr_bars;  // What the bars should be, in the terms of `at`.
};

// Each image keeps its pixels alive.
Image image_of(const media::VideoFrame& frame);
Image image_of(const media::Picture& picture);  // One in memory.

// Nothing when the check byte is wrong.
std::optional<std::uint32_t> read_frame_stamp(const Image& image);

// The colour in the middle of each bar, where frame `number` has them.
Bars read_bars(const Image& image, std::uint32_t number);

// The largest difference of any component of any bar from what it should be.
int bar_error(const Image& image, std::uint32_t number);

// For bars without a stamp, as a virtual camera shows them: the first frame number that puts them there.
std::optional<std::uint32_t> find_bars(const Image& image, int tolerance = 4);

// The stamp reads, and the bars have their colours in the places that go with it.
bool shows_pattern(const Image& image, int tolerance = 4);

// Pixels at the edges of a shown picture that its frame may cover.
inline constexpr int frame_edge = 8;

// What a row of the screen, as BGRX, holds across the bars of a pattern shown that wide, short of its frame's
// edges: whole bars in their order and widths, cut at both ends, or not. A dimmed picture counts as absent.
enum class ShownBars : std::uint8_t { absent, whole, damaged };
ShownBars judge_shown_bars(std::span<const std::uint8_t> row, int picture_width);

}  // namespace halvorune::test
