/*
 * Draws a picture whose place in the sequence can be read from its pixels. The constructor lays
 * out one row of bars and one of ramp, draw() copies them at an offset that follows the sequence,
 * and stamp_frame_number() writes the number into the top rows. draw() leaves the luma of those
 * rows alone, so a finished frame needs both calls.
 */
#include "media/capture/paced/test_pattern.h"

#include <algorithm>
#include <array>

namespace halvorune::media::capture {
namespace {

constexpr std::uint8_t black = 16;
constexpr std::uint8_t white = 235;
constexpr std::uint8_t no_colour = 128;

constexpr int stamp_rows = 16;
constexpr int stamp_cells = 40;
constexpr int widest_cell = 16;

constexpr int bars_pixels_per_frame = 4;
constexpr int ramp_pixels_per_frame = 2;

struct Colour {
    std::uint8_t y, cb, cr;
};

// 75 % of full strength in the channels that are on, as limited-range BT.709.
constexpr Colour bar_colour(bool red, bool green, bool blue) {
    const double r = 0.75 * red;
    const double g = 0.75 * green;
    const double b = 0.75 * blue;
    const double y = 0.7152 * g + 0.2126 * r + 0.0722 * b;
    // Adding a half and cutting off rounds to the nearest, as no value here is negative. The blue
    // bar has y = 0.054, so its luma of 27.86 becomes 28, with Cb 212 and Cr 120.
    const auto nearest = [](double value) { return static_cast<std::uint8_t>((2 * value + 1) / 2); };
    return {nearest(219 * y + 16), nearest((b - y) / 1.8556 * 224 + 128),
            nearest((r - y) / 1.5748 * 224 + 128)};
}

constexpr std::array bars{
    bar_colour(true, true, true),     // White
    bar_colour(true, true, false),    // Yellow
    bar_colour(false, true, true),    // Cyan
    bar_colour(false, true, false),   // Green
    bar_colour(true, false, true),    // Magenta
    bar_colour(true, false, false),   // Red
    bar_colour(false, false, true),   // Blue
    bar_colour(false, false, false),  // Black
};

// CRC-8/I-432-1, lowest byte first. Its final XOR keeps an all-black row from reading as frame 0.
std::uint8_t check_byte(std::uint32_t number) {
    constexpr std::uint8_t polynomial = 0x07;
    constexpr std::uint8_t final_xor = 0x55;
    std::uint8_t crc = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        crc ^= static_cast<std::uint8_t>(number >> shift);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint8_t>((crc << 1) ^ ((crc & 0x80) != 0 ? polynomial : 0));
        }
    }
    // For number 1 the CRC is 0x16, so the result is 0x43.
    return crc ^ final_xor;
}

}  // namespace

// The bars take two thirds of what is under the stamp, rounded down to an even row so that no
// chroma row covers both bars and ramp. At 720 rows they end at 16 + 468 = 484.
PatternTemplate::PatternTemplate(int width, int height)
    : width_(width), height_(height), bars_end_(stamp_rows + (2 * (height - stamp_rows) / 3 & ~1)) {
    for (int i = 0; i < 2 * width; ++i) {
        const int column = i % width;
        const Colour& bar = bars[column * std::ssize(bars) / width];
        bars_luma_.push_back(bar.y);
        bars_chroma_.push_back(column % 2 == 0 ? bar.cb : bar.cr);
        // Dividing by width - 1 makes the last column exactly white.
        ramp_.push_back(static_cast<std::uint8_t>(black + column * (white - black) / (width - 1)));
    }
}

void PatternTemplate::draw(Nv12Buffer& buffer, std::uint64_t sequence) const {
    const auto width = static_cast<std::size_t>(width_);
    // At width 1280, frame 1 starts at 1276, so the row's last 4 pixels come first and the bars
    // move right. Frame 0 starts at 1280, the second copy. The offset stays even for an even
    // width, which keeps Cb and Cr in their places.
    const std::size_t bars_from = width - bars_pixels_per_frame * sequence % width;
    const std::size_t ramp_from = ramp_pixels_per_frame * sequence % width;

    for (int row = stamp_rows; row < height_; ++row) {
        std::copy_n(row < bars_end_ ? &bars_luma_[bars_from] : &ramp_[ramp_from], width,
                    buffer.luma_row(row));
    }
    for (int row = 0; row < height_; row += 2) {
        if (row >= stamp_rows && row < bars_end_) {
            std::copy_n(&bars_chroma_[bars_from], width, buffer.chroma_row(row / 2));
        } else {
            std::fill_n(buffer.chroma_row(row / 2), width, no_colour);
        }
    }
}

void stamp_frame_number(Nv12Buffer& buffer, std::uint64_t sequence) {
    const int width = buffer.layout().width;
    // 2 pixels at width 80, 16 from width 640 up; what the cells don't cover stays black.
    const std::ptrdiff_t cell_width = std::min(width / stamp_cells, widest_cell);
    const auto number = static_cast<std::uint32_t>(sequence);
    // Number 1 gives 0x143: counting from 0, cells 31, 33, 38 and 39 are white.
    const std::uint64_t code = std::uint64_t{number} << 8 | check_byte(number);

    std::uint8_t* top = buffer.luma_row(0);
    std::fill_n(top, width, black);
    for (int cell = 0; cell < stamp_cells; ++cell) {
        if ((code >> (stamp_cells - 1 - cell) & 1) != 0)
            std::fill_n(top + cell * cell_width, cell_width, white);
    }
    for (int row = 1; row < stamp_rows; ++row) std::copy_n(top, width, buffer.luma_row(row));
}

}  // namespace halvorune::media::capture
