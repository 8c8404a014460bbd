#include "desktop/kit/video/overlays.h"

#include <QLayout>
#include <QPainter>

#include <cmath>

#include "desktop/kit/style/surface.h"
#include "desktop/kit/video/video_tile_frame.h"

namespace halvorune::desktop::kit {

namespace {

using Anchor = media::OverlayBitmap::Anchor;

constexpr QImage::Format overlay_format = QImage::Format_RGBA8888_Premultiplied;

double usable(double ratio) {
    return ratio > 0 ? ratio : 1;
}

QImage make_canvas(QSize size, double ratio, ARGB ground) {
    QImage image(static_cast<int>(std::ceil(size.width() * ratio)),
                 static_cast<int>(std::ceil(size.height() * ratio)), overlay_format);
    image.setDevicePixelRatio(ratio);
    image.fill(to_qcolor(ground));
    return image;
}

// The backdrop and the border in that part of the tile, with a hole where the tile is open.
QImage corner_image(const VideoTileFrame* tile, const QRect& part, double ratio) {
    QImage image = make_canvas(part.size(), ratio, tile->spec().backdrop);
    QPainter painter(&image);
    painter.translate(-part.topLeft());
    paint_tile_frame(tile, &painter);
    const int border = tile->border_width();
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    paint_surface(&painter, tile->rect().adjusted(border, border, -border, -border),
                  VideoTileFrame::corner_radius - border, colour::white);
    painter.end();
    return image;
}

// Along one axis. `third` is the anchor's column or row.
int anchored(int third, int spare, int offset) {
    if (third == 0) return offset;
    return third == 1 ? spare / 2 + offset : spare - offset;
}

}  // namespace

QImage render_widget(QWidget* widget, double device_pixel_ratio) {
    widget->ensurePolished();
    widget->resize(widget->sizeHint().expandedTo(widget->minimumSizeHint()));
    if (widget->layout()) widget->layout()->activate();
    QImage image = make_canvas(widget->size(), usable(device_pixel_ratio), colour::none);
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

media::OverlayBitmap overlay_bitmap(const QImage& image, Anchor anchor, int x, int y) {
    const QImage converted = image.convertToFormat(overlay_format);
    const uchar* bytes = converted.constBits();
    return {
        .pixels = std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + converted.sizeInBytes()),
        .width = converted.width(),
        .height = converted.height(),
        .stride = static_cast<int>(converted.bytesPerLine()),
        .anchor = anchor,
        .x = x,
        .y = y};
}

Overlays tile_overlay_images(const VideoTileFrame* tile, Overlays images, const QWidget* video,
                             double device_pixel_ratio) {
    constexpr int side = VideoTileFrame::corner_radius;
    const double ratio = usable(device_pixel_ratio);
    const QRect picture = tile->placement(video).rect;
    for (const Anchor anchor :
         {Anchor::top_left, Anchor::top_right, Anchor::bottom_left, Anchor::bottom_right}) {
        const bool right = anchor == Anchor::top_right || anchor == Anchor::bottom_right;
        const bool bottom = anchor == Anchor::bottom_left || anchor == Anchor::bottom_right;
        const QRect part =
            picture & QRect(right ? tile->width() - side : 0, bottom ? tile->height() - side : 0, side, side);
        if (part.isEmpty()) continue;
        const QPoint inwards(right ? picture.right() - part.right() : part.left() - picture.left(),
                             bottom ? picture.bottom() - part.bottom() : part.top() - picture.top());
        const QPoint offset = inwards * ratio;
        images.push_back(overlay_bitmap(corner_image(tile, part, ratio), anchor, offset.x(), offset.y()));
    }
    return images;
}

QImage compose_overlays(QSize size, const Overlays& images) {
    QImage composed = make_canvas(size, 1, colour::none);
    if (composed.isNull()) return composed;
    QPainter painter(&composed);
    for (const media::OverlayBitmap& bitmap : images) {
        if (!bitmap.pixels) continue;
        const int anchor = static_cast<int>(bitmap.anchor);
        const bool known = anchor <= static_cast<int>(Anchor::bottom_right);
        painter.drawImage(
            known ? anchored(anchor % 3, size.width() - bitmap.width, bitmap.x) : 0,
            known ? anchored(anchor / 3, size.height() - bitmap.height, bitmap.y) : 0,
            QImage(bitmap.pixels->data(), bitmap.width, bitmap.height, bitmap.stride, overlay_format));
    }
    painter.end();
    return composed;
}

}  // namespace halvorune::desktop::kit
