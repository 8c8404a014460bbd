// Reads just enough of an H.264 stream to tell whether a reference picture is missing from it. It takes
// any bytes, allocates nothing and never fails. One thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace halvorune::media {

// All of the access unit's first slice.
struct AccessUnitInfo {
    bool idr = false;
    bool has_slice = false;  // Its header could be read; only then does the rest count.
    bool reference = false;
    std::uint32_t frame_num = 0;
    std::uint32_t max_frame_num = 0;  // Where `frame_num` wraps.
    bool gaps_allowed = false;
};

class H264Headers {
public:
    // Also remembers the parameter sets that it meets.
    AccessUnitInfo read(ByteView access_unit);

private:
    struct Sps {
        bool separate_colour_plane = false;
        bool gaps_allowed = false;
        std::uint32_t log2_max_frame_num = 0;
    };

    void read_sps(ByteView payload);
    void read_pps(ByteView payload);
    AccessUnitInfo read_slice(ByteView payload) const;

    std::array<std::optional<Sps>, 32> sps_;
    std::array<std::optional<std::uint32_t>, 256> sps_of_pps_;
};

}  // namespace halvorune::media
