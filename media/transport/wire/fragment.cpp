/*
 * Seals one piece of a frame into a datagram and gets it back out. seal_fragment writes the header
 * and puts the sealed payload behind it; on the other end parse_fragment checks header and length
 * without a key, and open_fragment takes its result. Both ends build the nonce from header fields,
 * so it needs no room of its own on the wire.
 */
#include "media/transport/wire/fragment.h"

#include "media/transport/parity/reed_solomon.h"

namespace halvorune::media {
namespace {

// Never repeats under one key: frame identifiers are unique, and a frame's fragments differ in their index.
std::array<std::uint8_t, crypto::Aead::nonce_size> nonce_of(const FragmentHeader& header) {
    std::array<std::uint8_t, crypto::Aead::nonce_size> nonce{};
    ByteWriter(nonce).write(header.epoch, header.frame_count, header.index);
    return nonce;
}

}  // namespace

bool fragment_header_valid(const FragmentHeader& header) {
    if (header.frame_size == 0 || header.frame_size > max_frame_size) return false;
    // k must follow from the size: 3000 bytes need exactly 3 fragments. fragment_payload_length
    // relies on this, as its subtraction would wrap if index * 1152 went past the frame.
    if (header.k != data_fragment_count(header.frame_size)) return false;
    // The coding limit binds frames with parity; one without may have more fragments.
    if (header.m != 0 && header.fragment_count() > max_coded_fragments) return false;
    // Demands the sealed bit and refuses unknown ones: 0x03 passes, 0x01 and 0x0a do not.
    if ((header.flags & ~(key_frame_flag | padding_flag)) != sealed_flag) return false;
    if (header.is_padding() && (header.is_key_frame() || header.m != 0)) return false;
    return header.index < header.fragment_count();
}

std::size_t fragment_payload_length(const FragmentHeader& header) {
    // Parity fragments are full size, even when the last data fragment is short: for 3000 bytes,
    // index 2 holds 696.
    if (header.index >= header.k) return fragment_payload_size;
    return std::min(fragment_payload_size, header.frame_size - header.index * fragment_payload_size);
}

std::size_t write_fragment_header(MutableByteView out, const FragmentHeader& header) {
    constexpr std::uint8_t reserved = 0;
    return write_header(out, DatagramType::fragment, header.stream_id)
        .write(header.frame_count, header.index, header.k, header.m, header.flags, header.clock_quality,
               header.frame_size, header.capture_ns, header.epoch, header.key_id, reserved)
        .size();
}

Parsed<Fragment> parse_fragment(ByteView datagram) {
    // The upper bound is the datagram's own size, so it excludes nothing; the exact length is
    // checked below, once the header tells it.
    const auto common =
        parse_datagram(datagram, DatagramType::fragment, fragment_header_size, datagram.size());
    if (!common) return common.error();

    ByteReader body = body_reader(datagram);
    // Braced initializers run in order, so these reads must stay in wire order.
    const FragmentHeader header{.stream_id = common->stream_id,
                                .frame_count = body.read<std::uint32_t>(),
                                .index = body.read<std::uint16_t>(),
                                .k = body.read<std::uint16_t>(),
                                .m = body.read<std::uint8_t>(),
                                .flags = body.read<std::uint8_t>(),
                                .clock_quality = body.read<std::uint16_t>(),
                                .frame_size = body.read<std::uint32_t>(),
                                .capture_ns = body.read<std::int64_t>(),
                                .epoch = body.read<std::uint32_t>(),
                                .key_id = body.read<std::uint8_t>()};
    // Tested before the other fields, which would report it as bad_field.
    if ((header.flags & sealed_flag) == 0) return WireError::missing_flag;
    if (body.read<std::uint8_t>() != 0 || !fragment_header_valid(header)) return WireError::bad_field;
    if (datagram.size() != fragment_header_size + fragment_payload_length(header) + crypto::Aead::tag_size) {
        return WireError::wrong_size;
    }
    return Fragment{header, datagram};
}

ByteView seal_fragment(const FragmentHeader& header, ByteView payload, crypto::Aead& cipher,
                       MutableByteView out) {
    const std::size_t clear = write_fragment_header(out, header);
    return out.first(clear + cipher.seal(nonce_of(header), out.first(clear), payload, out.subspan(clear)));
}

std::optional<ByteView> open_fragment(const Fragment& fragment, crypto::Aead& cipher, MutableByteView out) {
    const auto size = cipher.open(nonce_of(fragment.header), fragment.datagram.first(fragment_header_size),
                                  fragment.datagram.subspan(fragment_header_size), out);
    // An empty result differs from any number, so this also catches a failed opening.
    if (size != fragment_payload_length(fragment.header)) return std::nullopt;
    return out.first(*size);
}

}  // namespace halvorune::media
