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

QStringList font_files();

// Registers the bundled fonts, once, before any window exists. False when one of them is missing or
// holds another family; text then falls back to the platform's fonts.
bool load_fonts();

}  // namespace halvorune::desktop::kit
