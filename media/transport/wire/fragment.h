// The datagram that carries video: a 40-byte header in the clear, then one sealed piece of a frame.
#pragma once

#include <optional>

#include "crypto/aead.h"
#include "media/transport/wire/header.h"

namespace halvorune::media {

inline constexpr std::size_t fragment_header_size = 40;
inline constexpr std::size_t fragment_payload_size = 1152;  // A frame's last data fragment may be shorter.
inline constexpr std::size_t max_datagram_size =
    fragment_header_size + fragment_payload_size + crypto::Aead::tag_size;
inline constexpr std::size_t max_frame_size = 4 * 1024 * 1024;

inline constexpr std::uint8_t key_frame_flag = 0x01;
inline constexpr std::uint8_t sealed_flag = 0x02;
inline constexpr std::uint8_t padding_flag = 0x04;

// The clock quality of a capture time that is still on the sender's own clock.
inline constexpr std::uint16_t clock_not_synced = 0xffff;

// All but the index is the same in every fragment of a frame.
struct FragmentHeader {
    std::uint32_t stream_id = 0;
    std::uint32_t frame_count = 0;
    std::uint16_t index = 0;  // Data fragments first, then parity.
    std::uint16_t k = 0;      // Data fragments.
    std::uint8_t m = 0;       // Parity fragments.
    std::uint8_t flags = sealed_flag;
    std::uint16_t clock_quality = clock_not_synced;  // Half the clock sample's round trip, in 0.1 ms.
    std::uint32_t frame_size = 0;
    std::int64_t capture_ns = 0;  // On the relay's clock, when synced.
    std::uint32_t epoch = 0;
    std::uint8_t key_id = 0;

    bool is_key_frame() const { return (flags & key_frame_flag) != 0; }
    bool is_padding() const { return (flags & padding_flag) != 0; }
    bool is_synced() const { return clock_quality != clock_not_synced; }
    std::size_t fragment_count() const { return std::size_t{k} + m; }

    bool operator==(const FragmentHeader&) const = default;
};

struct Fragment {
    FragmentHeader header;
    ByteView datagram;
};

constexpr std::size_t data_fragment_count(std::size_t frame_size) {
    return (frame_size + fragment_payload_size - 1) / fragment_payload_size;
}

bool fragment_header_valid(const FragmentHeader& header);

// These two take a valid header.
std::size_t fragment_payload_length(const FragmentHeader& header);
std::size_t write_fragment_header(MutableByteView out, const FragmentHeader& header);

Parsed<Fragment> parse_fragment(ByteView datagram);

// Writes the whole datagram into `out` and gives it. The header is authenticated with the payload.
ByteView seal_fragment(const FragmentHeader& header, ByteView payload, crypto::Aead& cipher,
                       MutableByteView out);

// The payload, inside `out`; nothing unless the fragment is authentic.
std::optional<ByteView> open_fragment(const Fragment& fragment, crypto::Aead& cipher, MutableByteView out);

}  // namespace halvorune::media
