// Tells from a preview's counters, read now and then, whether video is arriving and in what format.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace halvorune::desktop::stream {

class PreviewMeter {
public:
    using Time = std::chrono::steady_clock::time_point;

    // `frames` is the count so far, which earlier sources have run up.
    PreviewMeter(Time now, std::uint64_t frames)
        : window_start_(now), window_frames_(frames), frames_(frames) {}

    void measure(Time now, std::uint64_t frames, int height);

    bool has_video(Time now) const;
    int height() const { return height_; }  // 0 when unknown.
    double fps() const { return fps_; }     // 0 until a second has been counted.

private:
    Time window_start_;
    std::uint64_t window_frames_;
    std::uint64_t frames_;
    std::optional<Time> last_frame_;
    int height_ = 0;
    double fps_ = 0;
};

}  // namespace halvorune::desktop::stream
