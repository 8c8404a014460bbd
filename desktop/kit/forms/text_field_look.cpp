#include "desktop/kit/forms/text_field_look.h"

namespace halvorune::desktop::kit {

namespace {

using Size = TextField::Size;

struct EditorColours {
    ARGB background;
    ARGB text;
    ARGB border;
    ARGB focused_border;
};

EditorColours editor_colours(const TextField::Options& options) {
    using namespace colour;
    if (options.amber) return {ink, white, amber, amber};
    if (options.size == Size::headline) return {with_alpha(ink, 0x80), text, cyan_border, cyan};
    return {raised, text, border, cyan};
}

}  // namespace

TextFieldMetrics text_field_metrics(Size size) {
    switch (size) {
        case Size::medium: return {40, 14, 12, 8, 1};
        case Size::small: return {34, 14, 10, 6, 1};
        case Size::large: return {48, 15, 14, 8, 1};
        case Size::extra_large: return {60, 20, 18, 10, 2};
        case Size::headline: return {84, 38, 22, 12, 2};
        case Size::code: return {60, 30, 18, 8, 1};
    }
    return {};
}

QFont text_field_font(const TextField::Options& options) {
    const int px = text_field_metrics(options.size).font_px;
    if (options.monospace) return font({.px = px, .weight = 500, .letter_spacing = 0.05, .mono = true});
    if (options.size == Size::code) return font({px, 600, 0.5});
    return font({px, options.size == Size::headline || options.amber ? 600 : 400});
}

QString text_field_style_sheet(const TextField::Options& options, bool shows_error) {
    const TextFieldMetrics metrics = text_field_metrics(options.size);
    const QString selector = options.multi_line ? "QPlainTextEdit" : "QLineEdit";
    EditorColours colours = editor_colours(options);
    if (shows_error) colours.border = colours.focused_border = colour::error;

    QString sheet =
        QString(
            "%1 { background: %2; color: %3; border: %4px solid %5; border-radius: %6px; padding: %7px %8px; "
            "selection-background-color: %9; selection-color: %3; }"
            "%1:focus { border-color: %10; }"
            "%1:disabled { color: %11; border-color: %12; }"
            "%1[readOnly=\"true\"] { color: %13; }")
            .arg(selector, css_colour(colours.background), css_colour(colours.text),
                 QString::number(options.amber ? 1.5 : metrics.border), css_colour(colours.border),
                 QString::number(metrics.radius), QString::number(options.multi_line ? 8 : 0),
                 QString::number(options.multi_line ? 10 : metrics.padding), css_colour(colour::cyan_fill),
                 css_colour(colours.focused_border), css_colour(colour::muted), css_colour(colour::line),
                 css_colour(colour::secondary));
    if (options.leading_icon != Icon::none && !options.multi_line) {
        sheet += QString("%1 { padding-left: %2px; }")
                     .arg(selector, QString::number(metrics.leading_icon_size() + metrics.padding + 14));
    }
    return sheet;
}

}  // namespace halvorune::desktop::kit
