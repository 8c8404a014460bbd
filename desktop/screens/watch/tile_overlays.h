// What a tile lays over its picture: the amber border and the card while it reconnects, and the focus button.
#pragma once

#include <QFont>
#include <QRect>

#include <optional>

#include "desktop/kit/video/overlays.h"
#include "desktop/kit/video/video_tile_frame.h"
#include "media/engine/viewer_engine.h"

namespace halvorune::desktop::watch {

// All that the images depend on: while it stays equal they are not drawn again.
struct OverlayKey {
    media::ViewerSide side = media::ViewerSide::none;  // None: no card.
    bool first_picture = false;                        // None has come yet.
    std::int64_t age_ms = 0;
    int tiles_shown = 1;
    bool show_focus_button = false;
    bool focused = false;
    double spinner_degrees = 0;
    QSize video_size;
    kit::TilePlacement placement;

    bool operator==(const OverlayKey&) const = default;
};

inline constexpr int card_text_flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

// One text of the card that a waiting tile shows, in its band of the picture.
struct CardText {
    QString text;
    QFont font;
    kit::ARGB colour = 0;
    QRect band;
};

struct CardLayout {
    QRect card;  // In the picture.
    media::OverlayBitmap::Anchor anchor = media::OverlayBitmap::Anchor::centre;
    bool ring = false;
    std::vector<CardText> texts;  // Headline, reason and age line, those that are kept.
};

// The card whole where it fits the picture. In a lower picture the ring gives way first, then the age line,
// then the headline, so that the reason, which says what the tile waits for, stays whole; it keeps clear of
// the focus button where it can, beside it if need be.
CardLayout waiting_card(const OverlayKey& key);

kit::Overlays tile_overlays(const OverlayKey& key, double device_pixel_ratio);

// Where the focus button lies in a video of that size.
QRect focus_hotspot(QSize video_size);

}  // namespace halvorune::desktop::watch
