// The type settings of a piece of text, and the fonts that the program carries. UI thread only.
#pragma once

#include <QFont>
#include <QStringList>

namespace halvorune::desktop::kit {

struct TypeStyle {
    int px = 14;
    int weight = 400;
    double letter_spacing = 0;  // A factor of the pixel size.
    bool uppercase = false;
    bool tabular = false;  // All digits equally wide, so that a changing number stands still.
    bool mono = false;

    bool operator==(const TypeStyle&) const = default;
};

// Inside a widget write `kit::font`, since QWidget has a `font` too.
QFont font(const TypeStyle& style);
QFont font(const TypeStyle& style, int px);

// The width of the text in the style's font, as QFontMetricsF gives it, and rounded as QFontMetrics gives it.
// A long list measures the same few words in every row, and shaping a text is much of the cost of laying it
// out, so the widths are remembered.
qreal text_advance(const TypeStyle& style, const QString& text);
int text_width(const TypeStyle& style, const QString& text);

QStringList font_files();

// Registers the bundled fonts, once, before any window exists. False when one of them is missing or
// holds another family; text then falls back to the platform's fonts.
bool load_fonts();

}  // namespace halvorune::desktop::kit
