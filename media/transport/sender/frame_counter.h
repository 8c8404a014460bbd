// Frame identifiers. They go into the cipher's nonce, so none may ever be handed out twice in a process.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace halvorune::media {

// Not thread-safe.
class FrameCounter {
public:
    struct Id {
        std::uint32_t epoch = 0;
        std::uint32_t count = 0;

        bool operator==(const Id&) const = default;
    };

    explicit FrameCounter(std::function<std::uint32_t()> epoch_source, std::uint32_t first_count = 0);

    // Counts up, and starts again at 0 in a fresh epoch when the counts run out.
    Id next();

private:
    std::uint32_t fresh_epoch();

    std::function<std::uint32_t()> epoch_source_;
    std::set<std::uint32_t> used_epochs_;
    std::optional<std::uint32_t> epoch_;  // Drawn when it is first needed.
    std::uint32_t next_count_;
};

// From the one counter that all senders share, whose epochs are random. Callable from any thread.
// Nothing when an epoch is needed and the system has no random number.
std::optional<FrameCounter::Id> next_process_frame_id();

}  // namespace halvorune::media
