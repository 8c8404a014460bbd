// Keeps what a capture source delivers, for the test's thread to look at.
#pragma once

#include <mutex>
#include <vector>

#include "media/capture/capture_source.h"
#include "tests/support/pattern_reader.h"
#include "tests/support/wait.h"

namespace halvorune::test {

// Declare it before the source, so that it outlives the source's thread.
class FrameRecorder {
public:
    // Read at once, so that the frame's buffer goes back to its pool.
    struct Seen {
        int width = 0;
        int height = 0;
        std::uint64_t sequence = 0;
        std::int64_t capture_ns = 0;
        std::optional<std::uint32_t> stamp;
        std::optional<std::uint32_t> bars;  // As `find_bars` gives.
        Colour corner{};
        Colour middle_left{};  // Halfway down the left edge.
    };

    media::CaptureSource::FrameCallback callback() {
        return [this](const media::VideoFrame& frame) {
            const Image image = image_of(frame);
            const std::lock_guard lock(mutex_);
            seen_.push_back({frame.width, frame.height, frame.sequence, frame.capture_ns,
                             read_frame_stamp(image), find_bars(image), image.at(0, 0),
                             image.at(0, frame.height / 2)});
        };
    }

    std::vector<Seen> seen() const {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

    [[nodiscard]] bool wait_for_more(std::size_t count) const {
        const std::size_t wanted = seen().size() + count;
        return wait_until([&] { return seen().size() >= wanted; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

}  // namespace halvorune::test
