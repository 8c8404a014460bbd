#include "media/present/watermark.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace halvorune::media {
namespace {

constexpr int digit_count = 8;

// Glyphs are drawn in a box 6 wide and 10 high, y downwards; the lengths below are in those units.
constexpr float glyph_width = 6;
constexpr float glyph_height = 10;
constexpr float margin = 1.9F;
constexpr float stroke_radius = 0.9F;
constexpr float edge_radius = 1.8F;
constexpr float cell_width = glyph_width + 2 * margin;
constexpr float cell_height = glyph_height + 2 * margin;

constexpr float share_of_picture_height = 0.1F;
constexpr float smallest_legible_height = 18;

using Point = std::complex<float>;
using Stroke = std::vector<Point>;

// Part of an ellipse; degrees run clockwise from three o'clock.
Stroke arc(Point centre, Point radii, float from, float to) {
    constexpr int steps = 16;
    Stroke points;
    for (int i = 0; i <= steps; ++i) {
        const float angle =
            std::lerp(from, to, static_cast<float>(i) / steps) * std::numbers::pi_v<float> / 180;
        points.push_back(centre + Point(radii.real() * std::cos(angle), radii.imag() * std::sin(angle)));
    }
    return points;
}

Stroke operator+(Stroke first, const Stroke& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<Stroke> glyph(int digit) {
    switch (digit) {
        case 0: return {arc({3, 3}, {3, 3}, 180, 360) + arc({3, 7}, {3, 3}, 0, 180) + Stroke{{0, 3}}};
        case 1: return {{{0.6F, 2}, {3.2F, 0}, {3.2F, 10}}, {{0.4F, 10}, {5.8F, 10}}};
        case 2: return {arc({3, 2.8F}, {2.8F, 2.8F}, 190, 400) + Stroke{{0.2F, 10}, {6, 10}}};
        case 3: return {arc({2.9F, 2.3F}, {2.7F, 2.3F}, 205, 450) + arc({2.9F, 7.3F}, {3, 2.7F}, 270, 515)};
        case 4: return {{{4.5F, 10}, {4.5F, 0}, {0, 7}, {6, 7}}};
        case 5: return {Stroke{{5.4F, 0}, {1, 0}} + arc({2.8F, 6.8F}, {3.1F, 3.2F}, 225, 510)};
        case 6: return {Stroke{{3.9F, 0}, {0.4F, 5.5F}}, arc({3, 7}, {3, 3}, 0, 360)};
        case 7: return {{{0, 0}, {6, 0}, {2, 10}}};
        case 8: return {arc({3, 2.3F}, {2.6F, 2.3F}, 0, 360), arc({3, 7.3F}, {3, 2.7F}, 0, 360)};
        default: return {Stroke{{2.1F, 10}, {5.6F, 4.5F}}, arc({3, 3}, {3, 3}, 0, 360)};
    }
}

float distance_to(const std::vector<Stroke>& strokes, Point point) {
    float nearest = std::numeric_limits<float>::max();
    for (const Stroke& stroke : strokes) {
        for (std::size_t i = 1; i < stroke.size(); ++i) {
            const Point along = stroke[i] - stroke[i - 1];
            const Point from_start = point - stroke[i - 1];
            const float projected = from_start.real() * along.real() + from_start.imag() * along.imag();
            const float share = std::clamp(projected / std::max(std::norm(along), 1e-6F), 0.0F, 1.0F);
            nearest = std::min(nearest, std::norm(from_start - share * along));
        }
    }
    return std::sqrt(nearest);
}

void draw_digit(int digit, float opacity, PixelSize cell, std::uint8_t* pixels, int stride) {
    const auto strokes = glyph(digit);
    const float scale = static_cast<float>(cell.height) / cell_height;
    for (int y = 0; y < cell.height; ++y) {
        for (int x = 0; x < cell.width; ++x) {
            const Point centre(static_cast<float>(x) + 0.5F, static_cast<float>(y) + 0.5F);
            const float distance = distance_to(strokes, centre / scale - Point(margin, margin));
            const auto cover = [&](float radius) {
                const float share = std::clamp((radius - distance) * scale + 0.5F, 0.0F, 1.0F);
                return static_cast<std::uint8_t>(std::lround(share * opacity * 255));
            };
            const std::uint8_t white = cover(stroke_radius);
            std::ranges::copy(std::array{white, white, white, cover(edge_radius)},
                              pixels + y * stride + 4 * x);
        }
    }
}

PixelSize cell_size(PixelSize picture) {
    const auto width = static_cast<float>(picture.width);
    const auto height = static_cast<float>(picture.height);
    const float wanted = std::max(height * share_of_picture_height, smallest_legible_height);
    const float fitting = std::min({wanted, height, width / digit_count * cell_height / cell_width});
    return {static_cast<int>(fitting * cell_width / cell_height), static_cast<int>(fitting)};
}

}  // namespace

OverlayBitmap render_watermark(Watermark watermark, PixelSize picture) {
    const PixelSize cell = cell_size(picture);
    if (cell.empty()) return {};
    const int stride = 4 * cell.width * digit_count;
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(stride * cell.height);
    const float opacity = std::clamp(watermark.opacity, 0.0F, 1.0F);
    std::uint32_t rest = watermark.code;
    for (int place = digit_count - 1; place >= 0; --place, rest /= 10) {
        draw_digit(static_cast<int>(rest % 10), opacity, cell, pixels->data() + 4 * cell.width * place,
                   stride);
    }
    return {.pixels = std::move(pixels),
            .width = cell.width * digit_count,
            .height = cell.height,
            .stride = stride};
}

}  // namespace halvorune::media
