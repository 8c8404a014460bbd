#include "media/present/scene.h"

#include <algorithm>

#include "media/present/placement.h"
#include "media/present/watermark.h"

namespace halvorune::media {
namespace {

using platform::DrawingSurface;
using platform::VideoImage;

constexpr float frozen_brightness = 0.35F;
// What is left of the light behind a dialog's backdrop, whose black covers 184 parts of 255.
constexpr float under_dialog_brightness = 71.0F / 255.0F;

// The bytes in a row and the rows of each plane; empty for a plane that the format lacks.
std::array<PixelSize, 3> plane_sizes(const Picture& picture, PixelFormat format) {
    const PixelSize luma{picture.width, picture.height};
    const PixelSize chroma{(picture.width + 1) / 2, (picture.height + 1) / 2};
    if (format == PixelFormat::i420) return {luma, chroma, chroma};
    return {luma, {2 * chroma.width, chroma.height}, {}};
}

VideoImage video_image(const Picture& picture) {
    if (const auto* slice = std::get_if<TextureSlice>(&picture.storage)) {
        return {.layout = VideoImage::Layout::nv12_texture,
                .width = picture.width,
                .height = picture.height,
                .texture = slice->texture,
                .slice = slice->slice};
    }
    const auto& [format, planes] = std::get<CpuPlanes>(picture.storage);
    return {.layout = format == PixelFormat::nv12 ? VideoImage::Layout::nv12 : VideoImage::Layout::i420,
            .width = picture.width,
            .height = picture.height,
            .planes = {planes[0].data, planes[1].data, planes[2].data},
            .strides = {planes[0].stride, planes[1].stride, planes[2].stride}};
}

void clear_around(DrawingSurface& surface, Rect area, PixelSize window) {
    const int right = area.x + area.width;
    const int bottom = area.y + area.height;
    surface.clear({0, 0, window.width, area.y});
    surface.clear({0, bottom, window.width, window.height - bottom});
    surface.clear({0, area.y, area.x, area.height});
    surface.clear({right, area.y, window.width - right, area.height});
}

void draw_bitmap(DrawingSurface& surface, const OverlayBitmap& bitmap, Rect place) {
    surface.draw_image({bitmap.pixels->data(), bitmap.width, bitmap.height, bitmap.stride}, place.x, place.y);
}

}  // namespace

bool is_drawable(const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return false;
    if (const auto* slice = std::get_if<TextureSlice>(&picture.storage)) return slice->texture != nullptr;
    const auto* cpu = std::get_if<CpuPlanes>(&picture.storage);
    if (cpu->format != PixelFormat::nv12 && cpu->format != PixelFormat::i420) return false;
    return std::ranges::equal(plane_sizes(picture, cpu->format), cpu->planes,
                              [](PixelSize size, Plane plane) {
                                  return size.empty() || (plane.data && plane.stride >= size.width);
                              });
}

std::shared_ptr<const Picture> copy_picture(const Picture& picture) {
    if (!std::holds_alternative<CpuPlanes>(picture.storage)) return nullptr;
    CpuPlanes cpu = std::get<CpuPlanes>(picture.storage);
    const auto sizes = plane_sizes(picture, cpu.format);
    auto memory = std::make_shared<std::array<std::vector<std::uint8_t>, 3>>();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto& bytes = (*memory)[i];
        bytes.reserve(static_cast<std::size_t>(sizes[i].width) * sizes[i].height);
        for (int y = 0; y < sizes[i].height; ++y) {
            const std::uint8_t* row = cpu.planes[i].data + y * cpu.planes[i].stride;
            bytes.insert(bytes.end(), row, row + sizes[i].width);
        }
        cpu.planes[i] = {bytes.data(), sizes[i].width};
    }
    auto copy = std::make_shared<Picture>(picture);
    copy->storage = cpu;
    copy->owner = std::move(memory);
    return copy;
}

DrawingSurface::Outcome ScenePainter::paint(DrawingSurface& surface, const Scene& scene,
                                            std::chrono::nanoseconds time) {
    const auto begun = surface.begin_frame(scene.window.window, scene.size.width, scene.size.height);
    if (begun != DrawingSurface::Outcome::ok) return begun;

    Rect area{0, 0, scene.size.width, scene.size.height};
    if (scene.picture) {
        area = fit_picture({scene.picture->width, scene.picture->height}, scene.size);
        clear_around(surface, area, scene.size);
        surface.draw_video(video_image(*scene.picture), area);
        if (scene.frozen) surface.dim(area, frozen_brightness);
    } else {
        surface.clear(area);
    }
    if (scene.overlays) {
        for (const OverlayBitmap& overlay : *scene.overlays) {
            if (const auto place = place_overlay(overlay, scene.size)) draw_bitmap(surface, overlay, *place);
        }
    }
    if (scene.watermark.code != 0) {
        const OverlayBitmap& mark = watermark_image(scene.watermark, {area.width, area.height});
        if (mark.pixels) {
            draw_bitmap(surface, mark,
                        place_watermark({mark.width, mark.height}, area, scene.watermark.code, time));
        }
    }
    if (scene.dimmed) surface.dim({0, 0, scene.size.width, scene.size.height}, under_dialog_brightness);
    return surface.present();
}

const OverlayBitmap& ScenePainter::watermark_image(Watermark watermark, PixelSize picture) {
    if (watermark != watermark_ || picture != watermark_picture_) {
        watermark_ = watermark;
        watermark_picture_ = picture;
        watermark_image_ = render_watermark(watermark, picture);
    }
    return watermark_image_;
}

}  // namespace halvorune::media
