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
    explicit PreviewMeter(std::uint64_t frames) : frames_(frames) {}

    // `fps` is the source's own, 0 while unknown.
    void measure(Time now, std::uint64_t frames, int height, double fps);

    bool has_video(Time now) const;
    int height() const { return height_; }  // 0 when unknown.
    double fps() const { return fps_; }     // 0 while unknown.

private:
    std::uint64_t frames_;
    std::optional<Time> last_frame_;
    int height_ = 0;
    double fps_ = 0;
};

}  // namespace halvorune::desktop::stream
