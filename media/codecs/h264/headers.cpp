/*
 * Follows a slice to its PPS and on to its SPS, because only the SPS tells how wide frame_num is.
 * read walks the units in stream order, stores parameter sets as it meets them and stops at the
 * first slice. The sets stay between calls, so a later access unit may rely on earlier ones. A set
 * that fails a check leaves the tables as they were, and a slice whose sets are unknown gives a
 * result without has_slice.
 */
#include "media/codecs/h264/headers.h"

#include <algorithm>

#include "media/codecs/h264/access_unit.h"
#include "media/codecs/h264/bit_reader.h"

// A field that is passed over is named in a comment, as the H.264 standard names it.

namespace halvorune::media {
namespace {

constexpr std::uint8_t nal_ref_idc_mask = 0x60;
// Three Exp-Golomb codes of at most 63 bits, 2 bits of colour plane and 16 of frame_num make 207
// bits, or 26 bytes, so this is ample and spares the reader the rest of the slice.
constexpr std::size_t slice_header_bytes = 64;
constexpr std::uint32_t largest_log2_max_frame_num = 16;
constexpr std::uint32_t longest_order_cycle = 255;
constexpr std::uint32_t chroma_444 = 3;

bool has_chroma_format(std::uint32_t profile) {
    constexpr std::array<std::uint32_t, 13> profiles{100, 110, 122, 244, 44,  83, 86,
                                                     118, 128, 138, 139, 134, 135};
    return std::ranges::find(profiles, profile) != profiles.end();
}

// The list ends early where a scale comes out as 0.
void skip_scaling_list(BitReader& reader, int entries) {
    std::int64_t scale = 8;
    // A first delta of -8 gives (8 - 8 + 256) % 256 = 0, so nothing more is read for this list.
    for (int i = 0; i < entries && scale != 0; ++i) scale = (scale + reader.se() + 256) % 256;
}

// Gives separate_colour_plane_flag.
bool read_chroma_format(BitReader& reader) {
    const bool is_444 = reader.ue() == chroma_444;
    // The flag is in the stream only for 4:4:4; reading it otherwise would shift the later fields
    // by a bit.
    const bool separate_colour_plane = is_444 && reader.flag();
    reader.ue();    // bit_depth_luma_minus8
    reader.ue();    // bit_depth_chroma_minus8
    reader.flag();  // qpprime_y_zero_transform_bypass_flag

    const bool has_scaling_matrix = reader.flag();
    for (int list = 0; has_scaling_matrix && list < (is_444 ? 12 : 8); ++list) {
        if (reader.flag()) skip_scaling_list(reader, list < 6 ? 16 : 64);
    }
    return separate_colour_plane;
}

bool skip_picture_order(BitReader& reader) {
    const std::uint32_t type = reader.ue();
    if (type == 0) reader.ue();  // log2_max_pic_order_cnt_lsb_minus4
    if (type == 1) {
        reader.flag();  // delta_pic_order_always_zero_flag
        reader.se();    // offset_for_non_ref_pic
        reader.se();    // offset_for_top_to_bottom_field
        const std::uint32_t cycle = reader.ue();
        // The count comes from the stream, so it is bounded before it drives the loop.
        if (cycle > longest_order_cycle) return false;
        for (std::uint32_t i = 0; i < cycle; ++i) reader.se();  // offset_for_ref_frame
    }
    return true;
}

}  // namespace

AccessUnitInfo H264Headers::read(ByteView access_unit) {
    for (auto unit = find_nal(access_unit); unit; unit = find_nal(access_unit, unit->end)) {
        const auto payload = access_unit.first(unit->trimmed_end).subspan(unit->header + 1);
        if (unit->type == NalType::sps) read_sps(payload);
        if (unit->type == NalType::pps) read_pps(payload);
        if (unit->is_slice()) {
            AccessUnitInfo info = read_slice(payload.first(std::min(payload.size(), slice_header_bytes)));
            info.idr = unit->type == NalType::idr_slice;
            info.reference = info.has_slice && (access_unit[unit->header] & nal_ref_idc_mask) != 0;
            return info;
        }
    }
    return {};
}

void H264Headers::read_sps(ByteView payload) {
    BitReader reader(payload);
    const std::uint32_t profile = reader.bits(8);
    reader.bits(16);  // The constraint flags and level_idc.
    const std::uint32_t id = reader.ue();
    if (id >= sps_.size()) return;

    Sps sps;
    if (has_chroma_format(profile)) sps.separate_colour_plane = read_chroma_format(reader);
    const std::uint32_t log2_max_frame_num_minus4 = reader.ue();
    // Compared before 4 is added, since the sum could wrap round. This keeps the width within 4 to
    // 16 bits, which the shift in read_slice needs.
    if (log2_max_frame_num_minus4 > largest_log2_max_frame_num - 4) return;
    sps.log2_max_frame_num = log2_max_frame_num_minus4 + 4;
    if (!skip_picture_order(reader)) return;
    reader.ue();  // max_num_ref_frames
    sps.gaps_allowed = reader.flag();
    if (!reader.failed()) sps_[id] = sps;
}

void H264Headers::read_pps(ByteView payload) {
    BitReader reader(payload);
    const std::uint32_t id = reader.ue();
    const std::uint32_t sps_id = reader.ue();
    // Only the id of the SPS is kept, and looked up at each slice, so the SPS may arrive after the
    // PPS or be replaced.
    if (!reader.failed() && id < sps_of_pps_.size() && sps_id < sps_.size()) sps_of_pps_[id] = sps_id;
}

AccessUnitInfo H264Headers::read_slice(ByteView payload) const {
    BitReader reader(payload);
    reader.ue();  // first_mb_in_slice
    reader.ue();  // slice_type
    const std::uint32_t pps_id = reader.ue();
    if (pps_id >= sps_of_pps_.size()) return {};
    const std::optional<std::uint32_t>& sps_id = sps_of_pps_[pps_id];
    if (!sps_id) return {};
    const std::optional<Sps>& sps = sps_[*sps_id];
    if (!sps) return {};

    if (sps->separate_colour_plane) reader.bits(2);  // colour_plane_id
    const std::uint32_t frame_num = reader.bits(sps->log2_max_frame_num);
    // A log2_max_frame_num of 4 gives 16, so frame_num runs from 0 to 15.
    return {.has_slice = !reader.failed(),
            .frame_num = frame_num,
            .max_frame_num = std::uint32_t{1} << sps->log2_max_frame_num,
            .gaps_allowed = sps->gaps_allowed};
}

}  // namespace halvorune::media
