// Drawing into 32-bit B, G, R, A memory with libyuv.
#pragma once

#include <vector>

#include "platform/drawing_surface.h"

namespace halvorune::platform {

class SoftwareCanvas {
public:
    static constexpr int bytes_per_pixel = 4;

    // Rows follow each other without padding.
    void set_target(std::uint8_t* pixels, int width, int height);

    void clear(Rect area);
    void draw_video(const VideoImage& video, Rect area);
    void dim(Rect area, float brightness);
    void draw_image(const RgbaImage& image, int x, int y);

private:
    int stride() const { return width_ * bytes_per_pixel; }
    std::uint8_t* at(int x, int y) const { return pixels_ + y * stride() + x * bytes_per_pixel; }
    std::uint8_t* scratch(int bytes);
    VideoImage scaled(const VideoImage& video, int width, int height);

    std::uint8_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace halvorune::platform
