// The sizes, the font and the look that a TextField's options give its editor. The look is the application's
// style sheet, which picks each editor's rules by the properties that `mark_text_field` sets on it, so that
// no editor needs a style sheet of its own: one of those makes every widget under it far slower to polish.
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
// For the application's style sheet.
QString text_field_rules();
void mark_text_field(QWidget* editor, const TextField::Options& options, bool shows_error);

}  // namespace halvorune::desktop::kit
