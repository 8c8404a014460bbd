// Walking and tidying one H.264 access unit in Annex B form: NAL units behind start codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.h"

namespace halvorune::media {

enum class NalType : std::uint8_t { slice = 1, idr_slice = 5, sps = 7, pps = 8, delimiter = 9, filler = 12 };

// Positions are offsets into the access unit.
struct NalUnit {
    NalType type{};
    std::size_t start = 0;        // Of its three-byte start code.
    std::size_t header = 0;       // The byte after that.
    std::size_t trimmed_end = 0;  // Without the zero bytes that follow it.
    std::size_t end = 0;          // The next unit's start, or the end of the access unit.

    bool is_slice() const { return type == NalType::slice || type == NalType::idr_slice; }
};

// The first unit that starts at or after `from`; the one after it is at its `end`.
std::optional<NalUnit> find_nal(ByteView bytes, std::size_t from = 0);

template <typename Visitor>
void for_each_nal(ByteView bytes, Visitor visit) {
    for (auto unit = find_nal(bytes); unit; unit = find_nal(bytes, unit->end)) visit(*unit);
}

std::vector<NalType> nal_types(ByteView bytes);

// The bytes that only fill the bit rate up: filler units, trailing zeros and CABAC zero words.
std::size_t padding_bytes(ByteView bytes);

// Whether the first slice is an IDR slice.
bool is_idr(ByteView bytes);

// Removes filler units and runs of zeros between units, in place, and gives the new length.
std::size_t strip_filler(MutableByteView bytes);

// The last SPS and PPS of an encoder. Some send them only once, but a viewer may join at any key frame.
class ParameterSets {
public:
    void remember(ByteView bytes);
    // Completes an IDR access unit, and tells whether it lacked anything.
    bool insert_missing(std::vector<std::uint8_t>& bytes) const;
    void clear() { *this = {}; }

private:
    std::vector<std::uint8_t> sps_;  // With start codes.
    std::vector<std::uint8_t> pps_;
};

}  // namespace halvorune::media
