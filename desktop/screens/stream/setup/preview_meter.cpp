/*
 * Keeps the time of the last frame seen and compares it with the time asked about.
 */
#include "desktop/screens/stream/setup/preview_meter.h"

namespace halvorune::desktop::stream {
namespace {

constexpr std::chrono::seconds longest_frame_gap{2};

}  // namespace

void PreviewMeter::measure(Time now, std::uint64_t frames, int height, double fps) {
    height_ = height;
    if (height > 0 && (frames > frames_ || (!last_frame_ && frames > 0))) last_frame_ = now;
    frames_ = frames;
    fps_ = fps;
}

bool PreviewMeter::has_video(Time now) const {
    // With a last frame at 10.0 s, 12.0 s still counts as video and 12.1 s doesn't.
    return height_ > 0 && last_frame_ && now - *last_frame_ <= longest_frame_gap;
}

}  // namespace halvorune::desktop::stream
