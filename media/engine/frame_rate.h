// How many frames a second a source delivers, counted on the frames' own times over the second that ends
// with the newest one, so that a steady source reads its own rate however often somebody looks. No clock,
// no thread.
#pragma once

#include <cstdint>
#include <deque>

namespace halvorune::media {

class FrameRate {
public:
    // Frames come in the order of their times.
    void add(std::int64_t frame_ns);
    void reset() { times_.clear(); }

    // 0 until half a second of frames is known, and once the source has fallen silent.
    double per_second(std::int64_t now_ns) const;

private:
    std::deque<std::int64_t> times_;  // Of the last second's frames, oldest first.
};

}  // namespace halvorune::media
