// Counts the fragments that arrive against those that their frames announce. Not thread-safe.
#pragma once

#include <array>
#include <optional>

#include "media/transport/wire/fragment.h"

namespace halvorune::media {

class LossMeter {
public:
    void note_fragment(const FragmentHeader& header);

    // The loss since the last call, in millionths. The newest 8 frames may still be arriving, and count
    // later.
    std::uint32_t take_interval_loss();

    std::uint64_t fragments_expected() const { return total_.expected; }
    std::uint64_t fragments_missing() const { return total_.missing; }

private:
    struct OpenFrame {
        std::uint32_t frame_count = 0;
        std::size_t expected = 0;
        std::size_t received = 0;
    };
    using Slot = std::optional<OpenFrame>;

    struct Sums {
        std::uint64_t expected = 0;
        std::uint64_t missing = 0;
    };

    bool enter_epoch(std::uint32_t epoch);
    void close(Slot& slot);

    std::array<Slot, 64> slots_;
    std::uint32_t newest_ = 0;
    std::optional<std::uint32_t> epoch_;
    std::optional<std::uint32_t> previous_epoch_;
    Sums total_;
    Sums reported_;
};

}  // namespace halvorune::media
