// Cuts frames into sealed datagrams and adds their parity, in buffers that it reuses. Not thread-safe.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "media/transport/wire/fragment.h"

namespace halvorune::media {

// What became of one frame's datagrams.
struct Burst {
    std::size_t datagrams = 0;
    std::size_t bytes = 0;
    std::size_t accepted = 0;  // By the socket.
};

class Fragmenter {
public:
    // Sends a batch and gives the number of datagrams accepted.
    using Send = std::function<std::size_t(std::span<const ByteView>)>;

    explicit Fragmenter(double parity_share);

    // Both fill in the header's index, k, m and frame size. A frame holds 1 to `max_frame_size` bytes.
    // Nothing, with nothing sent, when the frame's parity could not be computed.
    std::optional<Burst> send_frame(FragmentHeader header, ByteView frame, crypto::Aead& cipher,
                                    const Send& send);
    Burst send_padding(FragmentHeader header, std::size_t count, crypto::Aead& cipher, const Send& send);

private:
    void send_run(FragmentHeader header, ByteView payloads, crypto::Aead& cipher, const Send& send,
                  Burst& burst);

    double parity_share_;
    std::vector<std::uint8_t> slots_;
    std::vector<ByteView> batch_;
    std::vector<std::uint8_t> coding_space_;
};

}  // namespace halvorune::media
