/*
 * Writes and checks the opening bytes that all datagram types share: magic, version, type and
 * stream. Parsers of single messages go through parse_datagram, which adds type and length checks
 * to parse_header.
 */
#include "media/transport/wire/header.h"

namespace halvorune::media {
namespace {

constexpr std::array<std::uint8_t, 4> magic = {'H', 'V', 'W', 'P'};

}  // namespace

ByteWriter write_header(MutableByteView out, DatagramType type, std::uint32_t stream_id) {
    return ByteWriter(out).append(magic).write(wire_version, type, stream_id);
}

Parsed<Header> parse_header(ByteView datagram) {
    if (datagram.size() < header_size) return WireError::too_short;
    ByteReader reader(datagram);
    if (!std::ranges::equal(reader.take(magic.size()), magic)) return WireError::bad_magic;
    if (!accept_version(reader.read<std::uint8_t>())) return WireError::bad_version;
    const DatagramType type{reader.read<std::uint8_t>()};
    // The enum can hold any byte, so the check can follow the conversion. It needs the types to
    // stay contiguous, with key_request last.
    if (type < DatagramType::fragment || type > DatagramType::key_request) return WireError::bad_type;
    return Header{.type = type, .stream_id = reader.read<std::uint32_t>()};
}

Parsed<Header> parse_datagram(ByteView datagram, DatagramType type, std::size_t min_size,
                              std::size_t max_size) {
    const auto header = parse_header(datagram);
    // Passes the error on, so a foreign datagram reports bad_magic rather than wrong_type.
    if (!header) return header;
    if (header->type != type) return WireError::wrong_type;
    if (datagram.size() < min_size) return WireError::too_short;
    if (datagram.size() > max_size) return WireError::wrong_size;
    return header;
}

}  // namespace halvorune::media
