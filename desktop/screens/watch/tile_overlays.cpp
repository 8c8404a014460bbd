#include "desktop/screens/watch/tile_overlays.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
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

constexpr int card_inset = border_width;  // From the picture's edges, clear of the amber border.
constexpr int card_side_padding = 24;     // Each side of the text in a card across the picture.
constexpr int beside_padding = 4;         // Each side of the text in a card beside the focus button.

std::array<CardText, 3> card_texts(const OverlayKey& key) {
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

// What a card keeps, from the whole card to the reason alone.
struct CardParts {
    bool ring, headline, age;
};
constexpr std::array<CardParts, 4> giving_way = {{
    {.ring = true, .headline = true, .age = true},
    {.ring = false, .headline = true, .age = true},
    {.ring = false, .headline = true, .age = false},
    {.ring = false, .headline = false, .age = false},
}};

// The kept texts wrapped at `text_width`, stacked in a card no wider than `width_limit`, at the card's
// origin.
CardLayout stack_card(const OverlayKey& key, CardParts parts, int text_width, int width_limit) {
    CardLayout layout{.ring = parts.ring};
    const std::array<bool, 3> kept = {parts.headline, true, parts.age};
    const auto texts = card_texts(key);
    int widest = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!kept[i]) continue;
        CardText text = texts[i];
        text.band = QFontMetrics(text.font).boundingRect(QRect(0, 0, std::max(text_width, 1), 10'000),
                                                         card_text_flags, text.text);
        widest = std::max(widest, text.band.width());
        layout.texts.push_back(text);
    }
    const int width = std::min(widest + 2 * card_side_padding, width_limit);
    // Each text wraps where it was measured, centred in the card.
    const int band_width = std::min(std::max(text_width, 1), width);
    int top = parts.ring ? ring_side + card_gap : 0;
    for (CardText& text : layout.texts) {
        text.band = QRect((width - band_width) / 2, top, band_width, text.band.height());
        top += text.band.height() + card_gap;
    }
    // With its ring the card keeps the height that it always had, 4 px past its last text.
    const int height = top - card_gap + (parts.ring ? 4 : 0);
    layout.card = QRect(0, 0, width, height);
    return layout;
}

// Moves the card and its bands to `origin` in the picture.
CardLayout placed(CardLayout layout, QPoint origin) {
    layout.card.moveTopLeft(origin);
    for (CardText& text : layout.texts) text.band.translate(origin);
    return layout;
}

CardLayout centred(const OverlayKey& key, CardParts parts) {
    const QSize video = key.video_size;
    const CardLayout layout = stack_card(key, parts, video.width() - 24, video.width());
    const QSize card = layout.card.size();
    return placed(layout, {(video.width() - card.width()) / 2, (video.height() - card.height()) / 2});
}

CardLayout beside_button(const OverlayKey& key, CardParts parts) {
    const QSize video = key.video_size;
    const int width = std::max(focus_hotspot(video).left() - 2, 1);
    CardLayout layout = stack_card(key, parts, width - 2 * beside_padding, width);
    const int shift = (width - layout.card.width()) / 2;
    layout.card.setWidth(width);
    for (CardText& text : layout.texts) text.band.translate(shift, 0);
    layout.anchor = Anchor::left;
    return placed(layout, {0, (video.height() - layout.card.height()) / 2});
}

// Within the picture, and no word wider than its band: a headline of one word does not wrap.
bool fits(const CardLayout& layout, QSize video) {
    return layout.card.height() <= video.height() - 2 * card_inset &&
           std::ranges::all_of(layout.texts, [](const CardText& text) {
               return text.band.contains(
                   QFontMetrics(text.font).boundingRect(text.band, card_text_flags, text.text));
           });
}

bool clear_of_button(const CardLayout& layout, const OverlayKey& key) {
    if (!key.show_focus_button) return true;
    const QRect button = focus_hotspot(key.video_size);
    return std::ranges::none_of(layout.texts, [&](const CardText& text) {
        return QFontMetrics(text.font).boundingRect(text.band, card_text_flags, text.text).intersects(button);
    });
}

QImage reconnect_card(const OverlayKey& key, const CardLayout& layout, double ratio) {
    constexpr kit::ARGB shadow = 0x99000000;
    QImage card = blank_image(layout.card.size(), ratio);
    QPainter painter(&card);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.translate(-layout.card.topLeft());
    if (layout.ring) {
        const QRectF ring(layout.card.left() + (layout.card.width() - ring_side) / 2.0, layout.card.top(),
                          ring_side, ring_side);
        kit::paint_icon(&painter, kit::Icon::progress, ring, kit::to_qcolor(colour::amber),
                        key.spinner_degrees / 360);
    }
    for (const CardText& text : layout.texts) {
        painter.setFont(text.font);
        for (const auto& [ink, drop] : {std::pair{shadow, 1}, {text.colour, 0}}) {
            painter.setPen(kit::to_qcolor(ink));
            painter.drawText(text.band.translated(0, drop), card_text_flags, text.text);
        }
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
        const CardLayout card = waiting_card(key);
        overlays.push_back(kit::overlay_bitmap(reconnect_card(key, card, ratio), card.anchor));
    }
    if (key.show_focus_button) {
        const int inset = device_pixels(button_inset, ratio);
        overlays.push_back(
            kit::overlay_bitmap(focus_button(key.focused, ratio), Anchor::bottom_right, inset, inset));
    }
    return overlays;
}

CardLayout waiting_card(const OverlayKey& key) {
    const QSize video = key.video_size;
    if (CardLayout whole = centred(key, giving_way.front());
        whole.card.height() <= video.height() && clear_of_button(whole, key)) {
        return whole;
    }
    // A card that runs under the focus button moves beside it, before it gives up any of its parts.
    for (const CardParts parts : giving_way) {
        std::vector<CardLayout> tried = {centred(key, parts)};
        if (key.show_focus_button) tried.push_back(beside_button(key, parts));
        for (const CardLayout& layout : tried) {
            if (fits(layout, video) && clear_of_button(layout, key)) return layout;
        }
    }
    for (const CardParts parts : std::span(giving_way).subspan(1)) {
        if (CardLayout layout = centred(key, parts); fits(layout, video)) return layout;
    }
    return centred(key, giving_way.back());
}

QRect focus_hotspot(QSize video_size) {
    constexpr int from_edge = button_inset + button_side;
    return {video_size.width() - from_edge, video_size.height() - from_edge, button_side, button_side};
}

}  // namespace halvorune::desktop::watch
