#include "desktop/screens/stream/setup/preview_meter.h"

namespace halvorune::desktop::stream {
namespace {

constexpr std::chrono::seconds rate_window{1};
constexpr std::chrono::seconds longest_frame_gap{2};

}  // namespace

void PreviewMeter::measure(Time now, std::uint64_t frames, int height) {
    height_ = height;
    if (height > 0 && (frames > frames_ || (!last_frame_ && frames > 0))) last_frame_ = now;
    frames_ = frames;

    const std::chrono::duration<double> elapsed = now - window_start_;
    if (elapsed < rate_window) return;
    fps_ = static_cast<double>(frames - window_frames_) / elapsed.count();
    window_start_ = now;
    window_frames_ = frames;
}

bool PreviewMeter::has_video(Time now) const {
    return height_ > 0 && last_frame_ && now - *last_frame_ <= longest_frame_gap;
}

}  // namespace halvorune::desktop::stream
