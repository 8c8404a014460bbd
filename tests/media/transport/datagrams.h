// Frames as the datagrams that a sender makes of them.
#pragma once

#include <vector>

#include "media/transport/sender/fragmenter.h"
#include "tests/support/relay_tickets.h"

namespace halvorune::media {

using Bytes = std::vector<std::uint8_t>;

inline Bytes counting_bytes(std::size_t size, std::size_t first = 0) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((first + i) % 251);
    return bytes;
}

inline std::vector<Bytes> datagrams_of(const FragmentHeader& header, ByteView frame) {
    crypto::Aead cipher(test::media_key().bytes);
    std::vector<Bytes> datagrams;
    Fragmenter(0.2).send_frame(header, frame, cipher, [&](std::span<const ByteView> batch) {
        for (const ByteView datagram : batch) datagrams.emplace_back(datagram.begin(), datagram.end());
        return batch.size();
    });
    return datagrams;
}

// One padding fragment.
inline Bytes padding_of(const FragmentHeader& header) {
    crypto::Aead cipher(test::media_key().bytes);
    Bytes datagram;
    Fragmenter(0).send_padding(header, 1, cipher, [&](std::span<const ByteView> batch) {
        datagram.assign(batch.front().begin(), batch.front().end());
        return batch.size();
    });
    return datagram;
}

}  // namespace halvorune::media
