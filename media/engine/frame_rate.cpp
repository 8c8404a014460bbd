#include "media/engine/frame_rate.h"

#include <chrono>

namespace halvorune::media {
namespace {

constexpr std::int64_t window_ns = std::chrono::nanoseconds(std::chrono::seconds(1)).count();
constexpr std::int64_t shortest_span_ns = window_ns / 2;  // The first frames of a device may come in a rush.
constexpr std::size_t most_frames = 1024;                 // Also for a source whose clock stands still.
constexpr std::int64_t longest_silence_ns = std::chrono::nanoseconds(std::chrono::seconds(2)).count();

}  // namespace

void FrameRate::add(std::int64_t frame_ns) {
    if (!times_.empty() && frame_ns < times_.back()) times_.clear();  // Another clock, or another source.
    times_.push_back(frame_ns);
    while (times_.back() - times_.front() > window_ns || times_.size() > most_frames) times_.pop_front();
}

double FrameRate::per_second(std::int64_t now_ns) const {
    if (times_.empty() || now_ns - times_.back() > longest_silence_ns) return 0;
    const std::int64_t span_ns = times_.back() - times_.front();
    if (span_ns < shortest_span_ns) return 0;
    return static_cast<double>(times_.size() - 1) * window_ns / static_cast<double>(span_ns);
}

}  // namespace halvorune::media
