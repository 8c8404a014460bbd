#include "media/present/placement.h"

#include <algorithm>
#include <cmath>

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;

// Without a common divisor, so the course takes a quarter of an hour to repeat.
constexpr std::chrono::nanoseconds across_and_back = 37s;
constexpr std::chrono::nanoseconds down_and_back = 23s;

int scaled(int length, int numerator, int denominator) {
    return std::max(1, static_cast<int>((std::int64_t{length} * numerator + denominator / 2) / denominator));
}

// `place` is 0 at the start of the axis, 1 in its middle and 2 at its end.
int along_axis(int place, int offset, int spare) {
    if (place == 0) return offset;
    return place == 1 ? offset + spare / 2 : spare - offset;
}

int bounce(int spare, std::chrono::nanoseconds time, std::chrono::nanoseconds period) {
    const double phase = static_cast<double>((time % period).count()) / static_cast<double>(period.count());
    return static_cast<int>(std::lround(std::max(spare, 0) * std::abs(2 * phase - 1)));
}

}  // namespace

Rect fit_picture(PixelSize picture, PixelSize window) {
    PixelSize size = window;
    if (std::int64_t{picture.width} * window.height > std::int64_t{window.width} * picture.height) {
        size.height = scaled(window.width, picture.height, picture.width);
    } else {
        size.width = scaled(window.height, picture.width, picture.height);
    }
    return {(window.width - size.width) / 2, (window.height - size.height) / 2, size.width, size.height};
}

std::optional<Rect> place_overlay(const OverlayBitmap& overlay, PixelSize window) {
    const bool usable = overlay.pixels && overlay.width > 0 && overlay.height > 0 &&
                        overlay.stride >= std::int64_t{4} * overlay.width &&
                        std::ssize(*overlay.pixels) >= std::int64_t{overlay.height} * overlay.stride;
    if (!usable) return std::nullopt;
    const int anchor = static_cast<int>(overlay.anchor);
    return Rect{along_axis(anchor % 3, overlay.x, window.width - overlay.width),
                along_axis(anchor / 3, overlay.y, window.height - overlay.height), overlay.width,
                overlay.height};
}

Rect place_watermark(PixelSize mark, Rect picture, std::uint32_t code, std::chrono::nanoseconds time) {
    time += std::chrono::seconds(code);
    return {picture.x + bounce(picture.width - mark.width, time, across_and_back),
            picture.y + bounce(picture.height - mark.height, time, down_and_back), mark.width, mark.height};
}

}  // namespace halvorune::media
