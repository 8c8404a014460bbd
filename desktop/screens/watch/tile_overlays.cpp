#include "desktop/screens/watch/tile_overlays.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "desktop/kit/icons/icons.h"
#include "desktop/kit/style/fonts.h"

namespace halvorune::desktop::watch {
namespace {

namespace colour = kit::colour;
using Anchor = media::OverlayBitmap::Anchor;
using media::ViewerSide;

constexpr int border_width = 4;
constexpr int button_side = 36;
constexpr int button_inset = 14;
constexpr int ring_side = 44;
constexpr int card_gap = 12;

int device_pixels(int length, double ratio) {
    return std::max(1, static_cast<int>(std::lround(length * ratio)));
}

QImage blank_image(QSize size, double ratio) {
    QImage image(device_pixels(size.width(), ratio), device_pixels(size.height(), ratio),
                 QImage::Format_RGBA8888_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

void add_border(kit::Overlays& overlays, QSize video, double ratio) {
    const QSize across(video.width(), border_width), down(border_width, video.height());
    for (const auto& [size, anchor] : {std::pair{across, Anchor::top},
                                       {across, Anchor::bottom},
                                       {down, Anchor::left},
                                       {down, Anchor::right}}) {
        QImage bar = blank_image(size, ratio);
        bar.fill(kit::to_qcolor(colour::amber));
        overlays.push_back(kit::overlay_bitmap(bar, anchor));
    }
}

struct CardLine {
    QString text;
    QFont font;
    kit::ARGB colour;
};

std::array<CardLine, 3> card_lines(const OverlayKey& key) {
    constexpr kit::ARGB pale_amber = 0xFFFFE2A8;
    const int headline_px = key.tiles_shown <= 1 ? 44 : key.tiles_shown == 2 ? 32 : 24;
    const bool broadcast = key.side == ViewerSide::broadcast;
    QString headline = "Reconnecting…";
    QString reason = broadcast ? "Waiting for the broadcast’s signal." : "Your internet connection dropped.";
    QString age = QString("This picture is not live · last live frame %1 s ago")
                      .arg(static_cast<double>(key.age_ms) / 1000, 0, 'f', 1);
    if (key.first_picture) {
        headline = "Connecting…";
        reason = broadcast ? "Waiting for the broadcast’s first picture." : "Can’t reach the relay.";
        age = broadcast ? "The relay answers, but no picture has come yet"
                        : "Check your internet connection · no picture yet";
    }
    return {{{headline, kit::font({.px = headline_px, .weight = 700}), colour::text},
             {reason, kit::font({.px = 15, .weight = 500}), colour::text},
             {age, kit::font({.px = 14, .tabular = true}), pale_amber}}};
}

QImage reconnect_card(const OverlayKey& key, double ratio) {
    constexpr kit::ARGB shadow = 0x99000000;
    constexpr int text_flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const auto lines = card_lines(key);
    // In a small tile the lines wrap, rather than run past the picture's edges.
    const int widest_text = std::max(key.video_size.width() - 24, 1);
    std::vector<QRect> bands;
    QSize text(0, 0);
    for (const CardLine& line : lines) {
        const QRect band =
            QFontMetrics(line.font).boundingRect(QRect(0, 0, widest_text, 10'000), text_flags, line.text);
        bands.push_back(band);
        text = {std::max(text.width(), band.width()), text.height() + band.height()};
    }
    const int width = std::min(text.width() + 48, key.video_size.width());
    QImage card = blank_image({width, text.height() + 84}, ratio);

    QPainter painter(&card);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    kit::paint_icon(&painter, kit::Icon::progress, QRectF((width - ring_side) / 2.0, 0, ring_side, ring_side),
                    kit::to_qcolor(colour::amber), key.spinner_degrees / 360);
    int top = ring_side + card_gap;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const CardLine& line = lines[i];
        const QRect band(0, top, width, bands[i].height());
        painter.setFont(line.font);
        for (const auto& [ink, drop] : {std::pair{shadow, 1}, {line.colour, 0}}) {
            painter.setPen(kit::to_qcolor(ink));
            painter.drawText(band.translated(0, drop), text_flags, line.text);
        }
        top += band.height() + card_gap;
    }
    return card;
}

QImage focus_button(bool focused, double ratio) {
    QImage button = blank_image({button_side, button_side}, ratio);
    QPainter painter(&button);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(kit::to_qcolor(kit::with_alpha(colour::ink, 0x99)));
    painter.setPen(kit::to_qcolor(kit::with_alpha(colour::text, 0x40)));
    painter.drawRoundedRect(QRectF(0.5, 0.5, button_side - 1, button_side - 1), 8, 8);
    kit::paint_icon(&painter, focused ? kit::Icon::exit_fullscreen : kit::Icon::fullscreen,
                    QRectF(9, 9, 18, 18), kit::to_qcolor(colour::text));
    return button;
}

}  // namespace

kit::Overlays tile_overlays(const OverlayKey& key, double device_pixel_ratio) {
    if (key.video_size.isEmpty()) return {};
    const double ratio = device_pixel_ratio > 0 ? device_pixel_ratio : 1;
    kit::Overlays overlays;
    if (key.side == ViewerSide::broadcast) add_border(overlays, key.video_size, ratio);
    if (key.side != ViewerSide::none) {
        overlays.push_back(kit::overlay_bitmap(reconnect_card(key, ratio), Anchor::centre));
    }
    if (key.show_focus_button) {
        const int inset = device_pixels(button_inset, ratio);
        overlays.push_back(
            kit::overlay_bitmap(focus_button(key.focused, ratio), Anchor::bottom_right, inset, inset));
    }
    return overlays;
}

QRect focus_hotspot(QSize video_size) {
    constexpr int from_edge = button_inset + button_side;
    return {video_size.width() - from_edge, video_size.height() - from_edge, button_side, button_side};
}

}  // namespace halvorune::desktop::watch
