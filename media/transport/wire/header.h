// The 10 bytes that open every datagram between the program and a relay. On the wire, integers are
// little-endian and times are nanoseconds. Readers and writers are pure, and never allocate.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "base/result.h"
#include "media/transport/wire/version.h"

namespace halvorune::media {

inline constexpr std::size_t header_size = 10;

enum class DatagramType : std::uint8_t {
    fragment = 1,
    clock_probe = 2,
    receive_report = 3,
    control = 4,
    verdict = 5,
    viewer_report = 6,
    quality_report = 7,
    key_request = 8,
};

// A datagram with any of these is ignored.
enum class WireError : std::uint8_t {
    too_short = 1,
    bad_magic = 2,
    bad_version = 3,
    bad_type = 4,
    wrong_type = 5,
    wrong_size = 6,
    bad_field = 7,
    missing_flag = 8,
};

template <typename Record>
using Parsed = Result<Record, WireError>;

struct Header {
    DatagramType type = DatagramType::fragment;
    std::uint32_t stream_id = 0;
};

// `out` has room for the whole datagram. The writer stands at the body.
ByteWriter write_header(MutableByteView out, DatagramType type, std::uint32_t stream_id);

Parsed<Header> parse_header(ByteView datagram);

// Also checks the type, and that the length lies within the bounds.
Parsed<Header> parse_datagram(ByteView datagram, DatagramType type, std::size_t min_size,
                              std::size_t max_size);

// For a datagram whose header was accepted.
inline ByteReader body_reader(ByteView datagram) {
    return ByteReader(datagram.subspan(header_size));
}

}  // namespace halvorune::media
