// The sizes, the font and the style sheet that a TextField's options give its editor.
#pragma once

#include "desktop/kit/forms/text_field.h"

namespace halvorune::desktop::kit {

struct TextFieldMetrics {
    int height = 0;
    int font_px = 0;
    int padding = 0;
    int radius = 0;
    int border = 0;

    int leading_icon_size() const { return font_px + 2; }
};

TextFieldMetrics text_field_metrics(TextField::Size size);
QFont text_field_font(const TextField::Options& options);
QString text_field_style_sheet(const TextField::Options& options, bool shows_error);

}  // namespace halvorune::desktop::kit
