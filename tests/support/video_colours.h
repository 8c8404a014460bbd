// What limited-range BT.709 video looks like in 8-bit RGB, worked out from the standard's own constants, and
// a picture that runs through the levels, so that every surface can be held to the same colours.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/drawing_surface.h"

namespace halvorune::test {

inline std::array<int, 3> bt709_rgb(int y, int u, int v) {
    constexpr double red_share = 0.2126, blue_share = 0.0722, green_share = 1 - red_share - blue_share;
    const double luma = (y - 16) / 219.0;
    const double blue = (u - 128) / 224.0 * 2 * (1 - blue_share);
    const double red = (v - 128) / 224.0 * 2 * (1 - red_share);
    const double green = -(blue_share * blue + red_share * red) / green_share;
    const auto level = [](double value) {
        return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
    };
    return {level(luma + red), level(luma + green), level(luma + blue)};
}

// Every luma level across, and chroma that changes from one two by two block to the next.
struct Chart {
    static constexpr int width = 256, height = 16, stride = width + 32;
    static int luma(int x, int /*y*/) { return x; }
    static int u(int x, int y) { return (x / 2 * 2 + y / 2 * 32) % 256; }
    static int v(int x, int y) { return (255 - x / 2 * 2 + y / 2 * 17) % 256; }

    explicit Chart(platform::VideoImage::Layout layout) {
        const int chroma_rows = height / 2;
        bytes.assign(stride * (height + 2 * chroma_rows), 0);
        std::uint8_t* const y_plane = bytes.data();
        std::uint8_t* const c_plane = y_plane + stride * height;
        std::uint8_t* const v_plane = c_plane + stride * chroma_rows;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) y_plane[y * stride + x] = static_cast<std::uint8_t>(luma(x, y));
        }
        for (int y = 0; y < chroma_rows; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                const auto cu = static_cast<std::uint8_t>(u(2 * x, 2 * y));
                const auto cv = static_cast<std::uint8_t>(v(2 * x, 2 * y));
                if (layout == platform::VideoImage::Layout::nv12) {
                    c_plane[y * stride + 2 * x] = cu;
                    c_plane[y * stride + 2 * x + 1] = cv;
                } else {
                    c_plane[y * stride + x] = cu;
                    v_plane[y * stride + x] = cv;
                }
            }
        }
        image = {.layout = layout,
                 .width = width,
                 .height = height,
                 .planes = {y_plane, c_plane, v_plane},
                 .strides = {stride, stride, stride}};
    }

    std::vector<std::uint8_t> bytes;
    platform::VideoImage image;
};

}  // namespace halvorune::test
