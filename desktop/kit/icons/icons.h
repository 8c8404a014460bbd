// The kit draws every icon itself, in any size and colour. UI thread only.
#pragma once

#include <QIcon>
#include <QWidget>

#include <optional>
#include <string_view>

#include "desktop/kit/style/colours.h"

class QPainterPath;

namespace halvorune::desktop::kit {

enum class Icon : std::uint8_t {
    none = 0,
    dot = 1,
    stop = 2,
    ring = 3,
    pause = 4,
    warning = 5,
    triangle = 6,
    error = 7,
    alert = 8,
    check = 9,
    retry = 10,
    search = 11,
    edit = 12,
    close = 13,
    blocked = 14,
    plus = 15,
    camera_off = 16,
    progress = 17,
    signal = 18,
    chevron_left = 19,
    chevron_right = 20,
    eye = 21,
    panel_collapse = 22,
    panel_expand = 23,
    clock = 24,
    fullscreen = 25,
    exit_fullscreen = 26,
    mark = 27,
    google = 28,
};

// An outline drawing in a square design box.
struct IconSpec {
    std::string_view path;
    double design_size = 0;
    double stroke_width = 0;  // In design units.
};

// Nothing for the icons that are built from shapes.
std::optional<IconSpec> icon_spec(Icon icon);

// Centres the icon in `rect`. `phase` turns `progress` clockwise, once round from 0 to 1.
void paint_icon(QPainter* painter, Icon icon, const QRectF& rect, const QColor& colour, double phase = 0);

// Strokes an outline that is not in the set, scaled from its design box to `square`.
void paint_outline(QPainter* painter, const QPainterPath& path, double design_size, double stroke_width,
                   const QRectF& square, const QColor& colour);

// The `signal` icon's bars in a design box of 20 by 16, the first `lit` of them in `lit_colour`.
void paint_signal_bars(QPainter* painter, int lit, const QColor& lit_colour);

QIcon make_icon(Icon icon, int size, ARGB colour);

class IconView : public QWidget {
    Q_OBJECT

public:
    IconView(Icon icon, int size, ARGB colour, QWidget* parent = nullptr);

    void set_icon(Icon icon, ARGB colour);
    Icon icon() const { return icon_; }
    ARGB colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon icon_;
    ARGB colour_;
};

}  // namespace halvorune::desktop::kit
