/*
 * Feeds hand-built NAL units to the access-unit helpers and the header reader. Short constants
 * serve the tests of filler and parameter sets, while NalWriter composes units bit by bit for the
 * reader, which needs an SPS and a PPS before it can read a slice.
 */
#include <gmock/gmock.h>

#include <bit>

#include "media/codecs/h264/access_unit.h"
#include "media/codecs/h264/headers.h"

namespace halvorune::media {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes aud{0, 0, 0, 1, 0x09, 0xF0};
const Bytes sps{0, 0, 0, 1, 0x67, 0x42};
const Bytes pps{0, 0, 0, 1, 0x68, 0xCE};
const Bytes idr{0, 0, 0, 1, 0x65, 0x88, 0, 1};
const Bytes slice{0, 0, 0, 1, 0x41, 0x9A};
const Bytes filler{0, 0, 0, 1, 0x0C, 0xFF, 0xFF, 0x80};

TEST(AccessUnit, FillerGoesAndOnlyTheFirstSliceMakesAnIdr) {
    Bytes bytes = join({slice, {0, 0}, filler, idr, {0, 0, 0}});
    EXPECT_FALSE(is_idr(bytes));
    // Stray zeros count as padding too: 8 bytes of filler, 2 zeros before it and 3 at the end make
    // 13.
    EXPECT_EQ(padding_bytes(bytes), filler.size() + 5);
    bytes.resize(strip_filler(bytes));
    EXPECT_EQ(bytes, join({slice, idr}));

    Bytes no_units{5, 0, 0, 1};
    EXPECT_EQ(strip_filler(no_units), 4U);
    EXPECT_TRUE(is_idr(join({aud, sps, idr})));
}

TEST(AccessUnit, AnIdrGetsTheParameterSetsThatItLacks) {
    ParameterSets sets;
    sets.remember(join({{0, 0, 1, 0x67, 0x11}, pps}));
    sets.remember(sps);
    // A missing SPS goes after a delimiter but ahead of a PPS that is present. Sets that are
    // already there keep their order.
    const std::pair<Bytes, Bytes> cases[] = {
        {join({aud, idr}), join({aud, sps, pps, idr})},
        {join({sps, idr}), join({sps, pps, idr})},
        {join({pps, idr}), join({sps, pps, idr})},
        {join({pps, sps, idr}), join({pps, sps, idr})},
        {slice, slice},
    };
    for (const auto& [given, wanted] : cases) {
        Bytes bytes = given;
        EXPECT_EQ(sets.insert_missing(bytes), given != wanted);
        EXPECT_EQ(bytes, wanted);
    }
}

class NalWriter {
public:
    explicit NalWriter(std::uint8_t header) : header_(header) {}

    NalWriter& bits(std::uint64_t value, int count) {
        while (count-- > 0) bits_.push_back((value >> count & 1) != 0);
        return *this;
    }
    // Exp-Golomb: value + 1 in w bits, behind w - 1 zeros. 5 becomes 6, which is 110, so 00110 in
    // 2 * 3 - 1 = 5 bits.
    NalWriter& ue(std::uint64_t value) {
        return bits(value + 1, 2 * static_cast<int>(std::bit_width(value + 1)) - 1);
    }

    Bytes finish() {
        // A stop bit and seven zeros. The loop takes whole bytes, so surplus zeros fall away. A
        // second call would add another stop bit.
        bits(0x80, 8);
        Bytes unit{0, 0, 1, header_};
        for (std::size_t at = 0; at + 8 <= bits_.size(); at += 8) {
            std::uint8_t byte = 0;
            for (std::size_t i = 0; i < 8; ++i) byte = static_cast<std::uint8_t>(byte << 1 | bits_[at + i]);
            // After two zero bytes, a byte of 3 or less could be read as a start code, so a 3 is
            // put in between.
            if (byte <= 3 && unit.end()[-1] == 0 && unit.end()[-2] == 0) unit.push_back(3);
            unit.push_back(byte);
        }
        return unit;
    }

private:
    std::uint8_t header_;
    std::vector<bool> bits_;
};

// High 4:4:4 with separate colour planes, a scaling list of the largest deltas, and picture order type 1.
Bytes exotic_parameter_sets(std::uint64_t log2_max_frame_num_minus4) {
    NalWriter writer(0x67);
    writer.bits(244, 8).bits(0, 16).ue(5).ue(3).bits(1, 1).ue(0).ue(0).bits(0, 1).bits(0b11, 2);
    // These codes mean +2147483647 and -2147483647; the first overflows a signed 32-bit sum with
    // the starting scale of 8. Modulo 256 the scale alternates between 7 and 8, without the 0 that
    // would end the list early.
    for (int entry = 0; entry < 16; ++entry) writer.ue(entry % 2 == 0 ? 0xFFFFFFFD : 0xFFFFFFFE);
    // 4:4:4 has twelve scaling lists; the eleven zeros mark the rest as absent.
    writer.bits(0, 11).ue(log2_max_frame_num_minus4);
    writer.ue(1).bits(0, 1).ue(3).ue(4).ue(2).ue(9).ue(9).ue(1).bits(1, 1);
    return join({writer.finish(), NalWriter(0x68).ue(200).ue(5).finish()});
}

TEST(H264Headers, ReadsFrameNumBehindEveryOptionalField) {
    // The run of zeros in first_mb_in_slice needs an emulation-prevention byte.
    const Bytes unit = NalWriter(0x41).ue(1 << 24).ue(5).ue(200).bits(2, 2).bits(0xBEEF, 16).finish();
    ASSERT_EQ(unit[6], 3);

    H264Headers headers;
    EXPECT_FALSE(headers.read(unit).has_slice);
    // 13 + 4 = 17 bits is more than the 16 that frame_num may have, and 0xFFFFFFFC + 4 wraps to 0
    // in 32 bits.
    for (const std::uint64_t too_wide : {13U, 0xFFFFFFFCU}) {
        EXPECT_FALSE(headers.read(join({exotic_parameter_sets(too_wide), unit})).has_slice);
    }

    const AccessUnitInfo info = headers.read(join({exotic_parameter_sets(12), unit, idr}));
    EXPECT_TRUE(info.has_slice && info.reference && info.gaps_allowed && !info.idr);
    EXPECT_EQ(info.frame_num, 0xBEEFU);
    EXPECT_EQ(info.max_frame_num, 65536U);
    // Without its last two bytes the unit keeps just one of the 16 bits of frame_num.
    EXPECT_FALSE(headers.read(std::span(unit).first(unit.size() - 2)).has_slice);
}

}  // namespace
}  // namespace halvorune::media
