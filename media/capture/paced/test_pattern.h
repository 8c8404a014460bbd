// The moving test picture: from the top, a stamp that spells the frame's number, 75 % colour bars that
// move right, and a grey ramp that moves left.
#pragma once

#include <cstdint>
#include <vector>

#include "media/capture/frame_pool.h"

namespace halvorune::media::capture {

// Rows made once, from which every frame is copied.
class PatternTemplate {
public:
    static constexpr int least_width = 80;
    static constexpr int least_height = 32;

    PatternTemplate(int width, int height);

    // Everything but the stamp, into a buffer of the template's size.
    void draw(Nv12Buffer& buffer, std::uint64_t sequence) const;

private:
    int width_;
    int height_;
    int bars_end_;  // The first luma row of the ramp.

    // Each holds its row twice over, so that any shift of it is one copy.
    std::vector<std::uint8_t> bars_luma_;
    std::vector<std::uint8_t> bars_chroma_;
    std::vector<std::uint8_t> ramp_;
};

// 40 black or white cells: the low 32 bits of the number, highest first, then their CRC-8.
void stamp_frame_number(Nv12Buffer& buffer, std::uint64_t sequence);

}  // namespace halvorune::media::capture
