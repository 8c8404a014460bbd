// One H.264 access unit on its way from the encoder to the network, or from the network to the decoder.
#pragma once

#include <cstdint>
#include <vector>

namespace halvorune::media {

// Times are nanoseconds of the steady clock.
struct EncodedFrame {
    std::vector<std::uint8_t> data;  // Annex B: NAL units behind start codes.
    bool key = false;                // Holds an IDR picture.
    bool follows_loss = false;       // After the network: a frame before it is known to be missing.
    std::int64_t capture_ns = 0;
    std::uint64_t sequence = 0;  // The source's sequence number; after the network, the frame count.
    std::int64_t encode_start_ns = 0;
    std::int64_t encoded_ns = 0;
};

}  // namespace halvorune::media
