#include "media/transport/sender/fragmenter.h"

#include <memory>

#include "media/transport/parity/reed_solomon.h"

namespace halvorune::media {
namespace {

constexpr std::size_t batch_size = 64;
constexpr std::size_t cache_line_size = 64;

// Coding is fastest when no vector register straddles two cache lines.
MutableByteView aligned_space(std::vector<std::uint8_t>& storage, std::size_t size) {
    storage.resize(std::max(storage.size(), size + cache_line_size));
    void* start = storage.data();
    std::size_t room = storage.size();
    return {static_cast<std::uint8_t*>(std::align(cache_line_size, size, start, room)), size};
}

void describe_frame(FragmentHeader& header, std::size_t frame_size, double parity_share) {
    header.index = 0;
    header.frame_size = static_cast<std::uint32_t>(frame_size);
    header.k = static_cast<std::uint16_t>(data_fragment_count(frame_size));
    header.m = static_cast<std::uint8_t>(parity_count(header.k, parity_share));
}

}  // namespace

Fragmenter::Fragmenter(double parity_share)
    : parity_share_(parity_share), slots_(batch_size * max_datagram_size) {
    batch_.reserve(batch_size);
}

std::optional<Burst> Fragmenter::send_frame(FragmentHeader header, ByteView frame, crypto::Aead& cipher,
                                            const Send& send) {
    describe_frame(header, frame.size(), parity_share_);
    // Asked before the data leaves, so that no frame goes out with less parity than its header announces.
    if (header.m > 0 && !can_encode_parity(header.k, header.m)) return std::nullopt;
    Burst burst;
    // The data leaves before parity is computed, so that parity adds no latency to a frame that arrives
    // whole.
    send_run(header, frame, cipher, send, burst);
    if (header.m == 0) return burst;

    const MutableByteView space =
        aligned_space(coding_space_, header.fragment_count() * fragment_payload_size);
    const MutableByteView padded = space.first(header.k * fragment_payload_size);
    const MutableByteView parity = space.subspan(padded.size());
    std::ranges::copy(frame, padded.begin());
    std::ranges::fill(padded.subspan(frame.size()), std::uint8_t{0});
    // Never sealed from whatever the buffer held before.
    if (!encode_parity(padded, parity, fragment_payload_size)) return burst;

    header.index = header.k;
    send_run(header, parity, cipher, send, burst);
    return burst;
}

Burst Fragmenter::send_padding(FragmentHeader header, std::size_t count, crypto::Aead& cipher,
                               const Send& send) {
    const MutableByteView zeros = aligned_space(coding_space_, count * fragment_payload_size);
    std::ranges::fill(zeros, std::uint8_t{0});
    describe_frame(header, zeros.size(), 0);
    header.flags = sealed_flag | padding_flag;

    Burst burst;
    send_run(header, zeros, cipher, send, burst);
    return burst;
}

// Sends `payloads` as fragments, from the header's index on, in batches. Each datagram leaves as soon as it
// is sealed, so that the relay is at work on the first while the rest are sealed; one that the socket refuses
// ends its batch all the same.
void Fragmenter::send_run(FragmentHeader header, ByteView payloads, crypto::Aead& cipher, const Send& send,
                          Burst& burst) {
    while (!payloads.empty()) {
        batch_.clear();
        bool refused = false;
        for (; !payloads.empty() && batch_.size() < batch_size; ++header.index) {
            const ByteView payload = payloads.first(fragment_payload_length(header));
            const auto slot = MutableByteView(slots_).subspan(batch_.size() * max_datagram_size);
            batch_.push_back(seal_fragment(header, payload, cipher, slot));
            burst.bytes += batch_.back().size();
            payloads = payloads.subspan(payload.size());
            refused = refused || send(std::span(batch_).last(1)) == 0;
            if (!refused) ++burst.accepted;
        }
        burst.datagrams += batch_.size();
    }
}

}  // namespace halvorune::media
