// What one frame of a presenter's window shows, and the painting of it. For the render thread.
#pragma once

#include <chrono>

#include "media/present/picture.h"
#include "media/present/presenter.h"
#include "platform/drawing_surface.h"

namespace halvorune::media {

struct Scene {
    NativeWindow window;
    PixelSize size;
    std::shared_ptr<const Picture> picture;
    bool frozen = false;
    bool dimmed = false;  // Under a dialog: the whole window, overlays and watermark too.
    std::shared_ptr<const std::vector<OverlayBitmap>> overlays;
    Watermark watermark;

    bool has_window() const { return window.window != 0 && !size.empty(); }
};

// NV12 or I420 in memory, or a slice of a texture, which only a surface with a device can draw.
bool is_drawable(const Picture& picture);

// A drawable picture in memory of its own, so that the original can go back to its pool. Null for a
// texture slice: a decoder lends a few of those and can spare one for long.
std::shared_ptr<const Picture> copy_picture(const Picture& picture);

class ScenePainter {
public:
    // Bottom to top: the picture, its dimming, the overlays, the watermark, the dialog's dimming.
    platform::DrawingSurface::Outcome paint(platform::DrawingSurface& surface, const Scene& scene,
                                            std::chrono::nanoseconds time);

private:
    const OverlayBitmap& watermark_image(Watermark watermark, PixelSize picture);

    Watermark watermark_;
    PixelSize watermark_picture_;
    OverlayBitmap watermark_image_;
};

}  // namespace halvorune::media
