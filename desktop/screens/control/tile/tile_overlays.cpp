#include "desktop/screens/control/tile/tile_overlays.h"

#include "desktop/kit/status/badge.h"
#include "desktop/kit/video/video_notice.h"

namespace halvorune::desktop::control {

using namespace kit;

namespace {

using Anchor = media::OverlayBitmap::Anchor;

constexpr int badge_margin = 12;
constexpr int badge_gap = 10;
constexpr int veil_alpha = 0x73;

QImage veil_image(media::PixelSize size) {
    QImage veil(size.width, size.height, QImage::Format_RGBA8888_Premultiplied);
    veil.fill(QColor(0, 0, 0, veil_alpha));
    return veil;
}

QImage pill_image(const View& view, double ratio) {
    const bool ready = view.state == ViewState::ready;
    Badge pill(view.pill_text(),
               ready              ? Tone::ready
               : view.is_on_air() ? Tone::live
                                  : Tone::problem,
               BadgeSize::large);
    if (ready) pill.set_icon_visible(true);
    pill.set_suffix(view.pill_detail());
    return render_widget(&pill, ratio);
}

// Beside the pill, or under it where it would reach past `right`.
media::OverlayBitmap weak_uplink_badge(const media::OverlayBitmap& pill, int right, double ratio) {
    Badge badge("5G uplink weak · quality reduced", Tone::problem, BadgeSize::large);
    badge.set_icon_visible(false);
    const QImage image = render_widget(&badge, ratio);
    const int gap = qRound(badge_gap * ratio);
    const int beside = pill.x + pill.width + gap;
    if (beside + image.width() <= right) return overlay_bitmap(image, Anchor::top_left, beside, pill.y);
    return overlay_bitmap(image, Anchor::top_left, pill.x, pill.y + pill.height + gap);
}

QImage notice_image(const View& view, media::PixelSize size, double ratio) {
    VideoNotice notice(view.state == ViewState::reconnecting);
    notice.set_lines(view.notices());
    notice.set_width_limit(static_cast<int>(size.width / ratio) - 2 * badge_margin);
    return render_widget(&notice, ratio);
}

}  // namespace

Overlays overlay_images(const View& view, media::PixelSize size, double device_pixel_ratio) {
    if (size.empty()) return {};
    const double ratio = device_pixel_ratio > 0 ? device_pixel_ratio : 1;
    const int margin = qRound(badge_margin * ratio);

    Overlays images;
    if (view.state == ViewState::ready) images.push_back(overlay_bitmap(veil_image(size), Anchor::top_left));
    if (!view.pill_text().isEmpty())
        images.push_back(overlay_bitmap(pill_image(view, ratio), Anchor::top_left, margin, margin));
    if (view.is_on_air() && view.uplink_weak)
        images.push_back(weak_uplink_badge(images.back(), size.width - margin, ratio));
    if (!view.notices().isEmpty())
        images.push_back(overlay_bitmap(notice_image(view, size, ratio), Anchor::centre));
    return images;
}

}  // namespace halvorune::desktop::control
