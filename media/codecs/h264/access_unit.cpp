/*
 * Splits an H.264 access unit at its start codes and works on the pieces. The walks all rest on
 * find_nal, which gives offsets instead of copies, and step from one unit's end to the next.
 * strip_filler compacts the buffer in place, while ParameterSets keeps copies of SPS and PPS units
 * and puts them into IDR access units that lack them.
 */
#include "media/codecs/h264/access_unit.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace halvorune::media {
namespace {

constexpr std::size_t start_code_size = 3;
constexpr std::array<std::uint8_t, 4> long_start_code{0, 0, 0, 1};
constexpr std::array<std::uint8_t, 3> escaped_cabac_zero_word{0, 0, 3};
constexpr std::uint8_t type_mask = 0x1F;

// The first 00 00 01 with a byte behind it, or the end. Ones are rare in coded data, and memchr is fast.
std::size_t find_start_code(ByteView bytes, std::size_t from) {
    // Here `at` is where the 01 may stand: two bytes precede it, and the bound leaves a header
    // byte behind it. In 00 00 00 01 65 the 01 is at offset 3 and the result is 1.
    for (std::size_t at = from + 2; at + 1 < bytes.size(); ++at) {
        const void* one = std::memchr(&bytes[at], 1, bytes.size() - 1 - at);
        if (!one) break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(one) - bytes.data());
        if (bytes[at - 1] == 0 && bytes[at - 2] == 0) return at - 2;
    }
    return bytes.size();
}

std::size_t cabac_zero_bytes(ByteView slice) {
    constexpr std::size_t word = escaped_cabac_zero_word.size();
    ByteView rest = slice;
    // A slice of 10 bytes that ends in 00 00 03 00 00 03 counts 6. The strict comparison leaves at
    // least one byte of the slice.
    while (rest.size() > word && std::ranges::equal(rest.last(word), escaped_cabac_zero_word)) {
        rest = rest.first(rest.size() - word);
    }
    return slice.size() - rest.size();
}

ByteView body_of(const NalUnit& unit, ByteView bytes) {
    return bytes.subspan(unit.header, unit.trimmed_end - unit.header);
}

// Up to its trimmed end, and the zero that makes the next start code a long one.
std::size_t kept_end(const NalUnit& unit, ByteView bytes) {
    // With trimmed_end 10 and end 13, one zero stays and the result is 11. The last unit has no
    // start code behind it and gets 10.
    return unit.trimmed_end + (unit.trimmed_end < unit.end && unit.end < bytes.size() ? 1 : 0);
}

std::vector<std::uint8_t> units_of_type(ByteView bytes, NalType type) {
    std::vector<std::uint8_t> units;
    for_each_nal(bytes, [&](const NalUnit& unit) {
        if (unit.type != type) return;
        std::ranges::copy(long_start_code, std::back_inserter(units));
        std::ranges::copy(body_of(unit, bytes), std::back_inserter(units));
    });
    return units;
}

}  // namespace

std::optional<NalUnit> find_nal(ByteView bytes, std::size_t from) {
    const std::size_t start = find_start_code(bytes, from);
    if (start == bytes.size()) return std::nullopt;

    const std::size_t header = start + start_code_size;
    const std::size_t end = find_start_code(bytes, header + 1);
    // A NAL unit cannot end in a zero byte, so zeros here are padding or belong to the next start
    // code. The header byte stays even if it is zero.
    std::size_t trimmed_end = end;
    while (trimmed_end > header + 1 && bytes[trimmed_end - 1] == 0) --trimmed_end;
    return NalUnit{static_cast<NalType>(bytes[header] & type_mask), start, header, trimmed_end, end};
}

std::vector<NalType> nal_types(ByteView bytes) {
    std::vector<NalType> types;
    for_each_nal(bytes, [&](const NalUnit& unit) { types.push_back(unit.type); });
    return types;
}

std::size_t padding_bytes(ByteView bytes) {
    std::size_t count = 0;
    for_each_nal(bytes, [&](const NalUnit& unit) {
        count += unit.end - (unit.type == NalType::filler ? unit.start : kept_end(unit, bytes));
        if (unit.is_slice()) count += cabac_zero_bytes(body_of(unit, bytes));
    });
    return count;
}

bool is_idr(ByteView bytes) {
    auto unit = find_nal(bytes);
    while (unit && !unit->is_slice()) unit = find_nal(bytes, unit->end);
    return unit && unit->type == NalType::idr_slice;
}

std::size_t strip_filler(MutableByteView bytes) {
    std::size_t length = find_start_code(bytes, 0);
    if (length == bytes.size()) return length;

    // Units move only towards the front, so the bytes from unit.end on are still intact when the
    // walk reads them. Where trailing filler was dropped, the zero kept for its start code is left
    // over, and the loop below trims it.
    for_each_nal(bytes, [&](const NalUnit& unit) {
        if (unit.type == NalType::filler) return;
        const std::size_t size = kept_end(unit, bytes) - unit.start;
        if (length != unit.start) std::memmove(&bytes[length], &bytes[unit.start], size);
        length += size;
    });
    while (length > 0 && bytes[length - 1] == 0) --length;
    return length;
}

void ParameterSets::remember(ByteView bytes) {
    // An access unit without a set leaves the earlier one in place.
    if (auto sps = units_of_type(bytes, NalType::sps); !sps.empty()) sps_ = std::move(sps);
    if (auto pps = units_of_type(bytes, NalType::pps); !pps.empty()) pps_ = std::move(pps);
}

bool ParameterSets::insert_missing(std::vector<std::uint8_t>& bytes) const {
    if (sps_.empty() || pps_.empty()) return false;

    bool first = true;
    bool has_idr = false;
    bool has_sps = false;
    bool has_pps = false;
    std::size_t position = 0;  // Behind the last SPS, else behind a leading delimiter.
    for_each_nal(bytes, [&](const NalUnit& unit) {
        if (unit.type == NalType::sps || (first && unit.type == NalType::delimiter))
            position = unit.trimmed_end;
        first = false;
        has_idr |= unit.type == NalType::idr_slice;
        has_sps |= unit.type == NalType::sps;
        has_pps |= unit.type == NalType::pps;
    });
    if (!has_idr || (has_sps && has_pps)) return false;

    // The offset was found before any insertion, and moves on so that the PPS lands behind the
    // SPS. With a delimiter trimmed at 6 and 14 bytes of SPS, the PPS goes in at 20.
    const auto insert = [&](const std::vector<std::uint8_t>& units) {
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(position), units.begin(), units.end());
        position += units.size();
    };
    if (!has_sps) insert(sps_);
    if (!has_pps) insert(pps_);
    return true;
}

}  // namespace halvorune::media
