#include "tests/support/pattern_reader.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace halvorune::test {
namespace {

using media::PixelFormat;

constexpr int stamp_cells = 40;
constexpr int stamp_middle_row = 8;

constexpr int blurred_edge = 4;  // Pixels that scaling may mix between two bars.
constexpr int black_bar = 7;

struct Run {
    int bar;
    int length;
};

// The threshold lies beyond what the watermark adds or takes away, and above a dimmed picture.
std::vector<Run> runs_of(std::span<const std::uint8_t> bgra) {
    constexpr int bar_by_rgb[] = {black_bar, 6, 3, 2, 5, 4, 1, 0};
    std::vector<Run> runs;
    for (std::size_t at = 0; at + 4 <= bgra.size(); at += 4) {
        const std::uint8_t* pixel = &bgra[at];
        const int bar = bar_by_rgb[(pixel[2] > 110) << 2 | (pixel[1] > 110) << 1 | (pixel[0] > 110)];
        if (runs.empty() || runs.back().bar != bar) runs.push_back({bar, 0});
        ++runs.back().length;
    }
    std::erase_if(runs, [](Run run) { return run.length < blurred_edge; });
    return runs;
}

Image image_of(int width, int height, const media::CpuPlanes& pixels, const std::shared_ptr<void>& owner) {
    const auto at = [pixels, owner](int x, int y) -> Colour {
        const auto sample = [&](int plane, int column, int row) -> int {
            return pixels.planes[plane].data[row * pixels.planes[plane].stride + column];
        };
        if (pixels.format == PixelFormat::nv12) {
            return {sample(0, x, y), sample(1, x & ~1, y / 2), sample(1, x | 1, y / 2)};
        }
        return {sample(0, x, y), sample(1, x / 2, y / 2), sample(2, x / 2, y / 2)};
    };
    return {width, height, at};
}

// CRC-8/I-432-1 by long division of the number's bytes, lowest first.
std::uint8_t check_byte(std::uint32_t number) {
    std::uint64_t rest = 0;
    for (int shift = 0; shift < 32; shift += 8) rest = (rest | (number >> shift & 0xFF)) << 8;
    for (int bit = 39; bit >= 8; --bit) {
        if ((rest >> bit & 1) != 0) rest ^= std::uint64_t{0x107} << (bit - 8);
    }
    return static_cast<std::uint8_t>(rest ^ 0x55);
}

}  // namespace

Image image_of(const media::VideoFrame& frame) {
    return image_of(frame.width, frame.height, {frame.format, frame.planes}, frame.owner);
}

Image image_of(const media::Picture& picture) {
    return image_of(picture.width, picture.height, std::get<media::CpuPlanes>(picture.storage),
                    picture.owner);
}

std::optional<std::uint32_t> read_frame_stamp(const Image& image) {
    const int cell_width = std::min(image.width / stamp_cells, 16);
    std::uint64_t code = 0;
    for (int cell = 0; cell < stamp_cells; ++cell) {
        const bool white = image.at(cell * cell_width + cell_width / 2, stamp_middle_row)[0] >= 128;
        code = code << 1 | (white ? 1 : 0);
    }
    const auto number = static_cast<std::uint32_t>(code >> 8);
    if (check_byte(number) != (code & 0xFF)) return std::nullopt;
    return number;
}

Bars read_bars(const Image& image, std::uint32_t number) {
    const auto shift = static_cast<int>(4 * std::uint64_t{number} % static_cast<unsigned>(image.width));
    const int row = 16 + (image.height - 16) / 3;
    Bars seen{};
    for (int bar = 0; bar < 8; ++bar)
        seen[bar] = image.at(((2 * bar + 1) * image.width / 16 + shift) % image.width, row);
    return seen;
}

int bar_error(const Image& image, std::uint32_t number) {
    const Bars seen = read_bars(image, number);
    int worst = 0;
    for (std::size_t bar = 0; bar < seen.size(); ++bar) {
        for (std::size_t i = 0; i < 3; ++i)
            worst = std::max(worst, std::abs(seen[bar][i] - image.bars[bar][i]));
    }
    return worst;
}

std::optional<std::uint32_t> find_bars(const Image& image, int tolerance) {
    for (std::uint32_t number = 0; number <= static_cast<std::uint32_t>(image.width) / 4; ++number) {
        if (bar_error(image, number) <= tolerance) return number;
    }
    return std::nullopt;
}

bool shows_pattern(const Image& image, int tolerance) {
    const std::optional<std::uint32_t> number = read_frame_stamp(image);
    return number && bar_error(image, *number) <= tolerance;
}

ShownBars judge_shown_bars(std::span<const std::uint8_t> row, int picture_width) {
    const auto runs = runs_of(row);
    if (std::ranges::all_of(runs, [](Run run) { return run.bar == black_bar; })) return ShownBars::absent;
    const double bar_width = picture_width / 8.0;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        const bool is_cut = i + 1 == runs.size();
        if (runs[i].bar != (runs[i - 1].bar + 1) % 8) return ShownBars::damaged;
        if (!is_cut && std::abs(runs[i].length - bar_width) > 2 * blurred_edge) return ShownBars::damaged;
    }
    return runs.size() >= 8 ? ShownBars::whole : ShownBars::damaged;
}

}  // namespace halvorune::test
