// Fragments of true frames arrive in any order, among others with any header at all. Every true frame that
// comes out is intact, and none comes out twice or out of order.
#include <fuzzer/FuzzedDataProvider.h>

#include "media/transport/parity/reed_solomon.h"
#include "media/transport/receiver/frame_assembler.h"
#include "tests/fuzz/require.h"

namespace halvorune::media {
namespace {

constexpr std::uint8_t true_key_id = 1;

struct TrueFrame {
    explicit TrueFrame(std::uint32_t count) {
        header = {.frame_count = count, .frame_size = 1 + count * 300, .key_id = true_key_id};
        header.k = data_fragment_count(header.frame_size);
        header.m = count % 4;
        if (count % 3 == 0) header.flags |= key_frame_flag;

        fragments.resize(header.fragment_count() * fragment_payload_size);
        for (std::size_t i = 0; i < header.frame_size; ++i) fragments[i] = (i + count) % 251;
        const std::size_t data_size = header.k * fragment_payload_size;
        encode_parity(ByteView(fragments).first(data_size), std::span(fragments).subspan(data_size),
                      fragment_payload_size);
    }

    FragmentHeader header;
    std::vector<std::uint8_t> fragments;
};

const std::vector<TrueFrame>& true_frames() {
    static const auto frames = [] {
        std::vector<TrueFrame> made;
        for (std::uint32_t count = 0; count < 24; ++count) made.emplace_back(count);
        return made;
    }();
    return frames;
}

std::optional<AssembledFrame> add_true_fragment(FrameAssembler& assembler, FuzzedDataProvider& input,
                                                std::uint32_t epoch) {
    const TrueFrame& frame = true_frames()[input.ConsumeIntegral<std::uint8_t>() % true_frames().size()];
    FragmentHeader header = frame.header;
    header.epoch = epoch;
    header.index = input.ConsumeIntegral<std::uint8_t>() % header.fragment_count();
    const ByteView payload =
        ByteView(frame.fragments)
            .subspan(header.index * fragment_payload_size, fragment_payload_length(header));
    return assembler.add_fragment(header, payload);
}

std::optional<AssembledFrame> add_wild_fragment(FrameAssembler& assembler, FuzzedDataProvider& input,
                                                std::uint32_t epoch) {
    FragmentHeader header{.frame_count = input.ConsumeIntegral<std::uint8_t>(),
                          .index = input.ConsumeIntegral<std::uint16_t>(),
                          .m = input.ConsumeIntegral<std::uint8_t>(),
                          .flags = input.ConsumeIntegral<std::uint8_t>(),
                          .frame_size = input.ConsumeIntegral<std::uint32_t>(),
                          .epoch = epoch};
    header.k = data_fragment_count(header.frame_size) + input.ConsumeBool();
    const std::vector<std::uint8_t> payload(fragment_payload_length(header) + input.ConsumeBool());
    return assembler.add_fragment(header, payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FrameAssembler assembler(0);
    std::map<std::uint32_t, std::uint32_t> next_count_by_epoch;
    for (FuzzedDataProvider input(data, size); input.remaining_bytes() > 0;) {
        // No more epochs than the assembler remembers, so that none can start again.
        const auto epoch = input.ConsumeIntegralInRange<std::uint32_t>(0, 4);
        const auto frame =
            (input.ConsumeBool() ? add_wild_fragment : add_true_fragment)(assembler, input, epoch);
        if (!frame) continue;

        const FragmentHeader& header = frame->header;
        test::require(next_count_by_epoch.contains(epoch) || header.is_key_frame());
        test::require(header.frame_count >= next_count_by_epoch[epoch] &&
                      frame->data.size() == header.frame_size);
        next_count_by_epoch[epoch] = header.frame_count + 1;
        if (header.key_id != true_key_id) continue;
        const auto& original = true_frames()[header.frame_count].fragments;
        test::require(std::equal(frame->data.begin(), frame->data.end(), original.begin()));
    }
    return 0;
}

}  // namespace halvorune::media
