// No widget can paint over the native window that video is drawn into. What must appear there is rendered
// into images, which the presenter lays over the picture. UI thread only.
#pragma once

#include <QImage>

#include <vector>

#include "media/present/presenter.h"

class QWidget;

namespace halvorune::desktop::kit {

class VideoTileFrame;

using Overlays = std::vector<media::OverlayBitmap>;

// The widget at its preferred size, on a transparent ground. It need not be shown.
QImage render_widget(QWidget* widget, double device_pixel_ratio);

// The offsets are device pixels.
media::OverlayBitmap overlay_bitmap(const QImage& image, media::OverlayBitmap::Anchor anchor, int x = 0,
                                    int y = 0);

// `images`, followed by those that give `video` the tile's rounded corners and border.
Overlays tile_overlay_images(const VideoTileFrame* tile, Overlays images, const QWidget* video,
                             double device_pixel_ratio);

// The images in their places on one transparent image, for showing them without a presenter.
QImage compose_overlays(QSize size, const Overlays& images);

}  // namespace halvorune::desktop::kit
