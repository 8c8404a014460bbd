#include "platform/linux/software_canvas.h"

#include <libyuv.h>

#include <algorithm>
#include <cmath>

namespace halvorune::platform {
namespace {

constexpr std::uint32_t opaque_black = 0xff000000;

}  // namespace

void SoftwareCanvas::set_target(std::uint8_t* pixels, int width, int height) {
    pixels_ = pixels;
    width_ = width;
    height_ = height;
}

void SoftwareCanvas::clear(Rect area) {
    if (area.width <= 0 || area.height <= 0) return;
    libyuv::ARGBRect(pixels_, stride(), area.x, area.y, area.width, area.height, opaque_black);
}

// Scaling comes first, while a pixel is still a byte and a half.
void SoftwareCanvas::draw_video(const VideoImage& video, Rect area) {
    const bool fits = video.width == area.width && video.height == area.height;
    const VideoImage drawn = fits ? video : scaled(video, area.width, area.height);
    const auto& [layout, width, height, planes, strides, texture, slice] = drawn;
    if (layout == VideoImage::Layout::nv12) {
        libyuv::NV12ToARGBMatrix(planes[0], strides[0], planes[1], strides[1], at(area.x, area.y), stride(),
                                 &libyuv::kYuvH709Constants, width, height);
    } else {
        libyuv::I420ToARGBMatrix(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2],
                                 at(area.x, area.y), stride(), &libyuv::kYuvH709Constants, width, height);
    }
}

void SoftwareCanvas::dim(Rect area, float brightness) {
    const auto level = static_cast<std::uint32_t>(std::lround(brightness * 255));
    std::uint8_t* const pixels = at(area.x, area.y);
    libyuv::ARGBShade(pixels, stride(), pixels, stride(), area.width, area.height,
                      opaque_black | level * 0x010101);
}

void SoftwareCanvas::draw_image(const RgbaImage& image, int x, int y) {
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int width = std::min(x + image.width, width_) - left;
    const int height = std::min(y + image.height, height_) - top;
    if (width <= 0 || height <= 0) return;

    const std::uint8_t* const source = image.pixels + (top - y) * image.stride + (left - x) * bytes_per_pixel;
    const int swapped_stride = width * bytes_per_pixel;
    std::uint8_t* const swapped = scratch(swapped_stride * height);
    libyuv::ABGRToARGB(source, image.stride, swapped, swapped_stride, width, height);
    libyuv::ARGBBlend(swapped, swapped_stride, at(left, top), stride(), at(left, top), stride(), width,
                      height);
}

std::uint8_t* SoftwareCanvas::scratch(int bytes) {
    if (scratch_.size() < static_cast<std::size_t>(bytes)) scratch_.resize(bytes);
    return scratch_.data();
}

VideoImage SoftwareCanvas::scaled(const VideoImage& video, int width, int height) {
    const int chroma_width = (width + 1) / 2;
    const int chroma_bytes = chroma_width * ((height + 1) / 2);
    std::uint8_t* const y = scratch(width * height + 2 * chroma_bytes);
    std::uint8_t* const u = y + width * height;
    std::uint8_t* const v = u + chroma_bytes;
    const auto& [layout, from_width, from_height, planes, strides, texture, slice] = video;

    // The box filter keeps fine detail from shimmering in small tiles; above half size it is bilinear.
    if (layout == VideoImage::Layout::nv12) {
        libyuv::NV12Scale(planes[0], strides[0], planes[1], strides[1], from_width, from_height, y, width, u,
                          2 * chroma_width, width, height, libyuv::kFilterBox);
        return {.layout = layout,
                .width = width,
                .height = height,
                .planes = {y, u},
                .strides = {width, 2 * chroma_width}};
    }
    libyuv::I420Scale(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], from_width,
                      from_height, y, width, u, chroma_width, v, chroma_width, width, height,
                      libyuv::kFilterBox);
    return {.layout = layout,
            .width = width,
            .height = height,
            .planes = {y, u, v},
            .strides = {width, chroma_width, chroma_width}};
}

}  // namespace halvorune::platform
