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

namespace {

constexpr Size sizes[] = {Size::medium,      Size::small,    Size::large,
                          Size::extra_large, Size::headline, Size::code};
constexpr char look_property[] = "halvorune_field";
constexpr char size_property[] = "halvorune_field_size";
constexpr char icon_property[] = "halvorune_field_icon";
constexpr char error_property[] = "halvorune_field_error";

const char* look_name(const TextField::Options& options) {
    if (options.amber) return "amber";
    return options.size == Size::headline ? "headline" : "plain";
}

// The rule for both kinds of editor, each with the property selectors and the state.
QString rule(const QString& selectors, const QString& state, const QString& declarations) {
    QString text;
    for (const char* editor : {"QLineEdit", "QPlainTextEdit"})
        text += QString("%1%2%3%4").arg(text.isEmpty() ? "" : ", ", editor, selectors, state);
    return text + " { " + declarations + " }\n";
}

// Only the amber look has a border of its own width.
QString colour_rules(const QString& look, const EditorColours& colours, const QString& border_width = {}) {
    const QString selector = QString("[%1=\"%2\"]").arg(look_property, look);
    const QString error = QString("[%1=\"true\"]").arg(error_property);
    return rule(selector, "",
                QString("background: %1; color: %2; border-style: solid; border-color: %3; %4"
                        "selection-background-color: %5; selection-color: %2;")
                    .arg(css_colour(colours.background), css_colour(colours.text), css_colour(colours.border),
                         border_width.isEmpty() ? QString() : "border-width: " + border_width + "; ",
                         css_colour(colour::cyan_fill))) +
           rule(selector, ":focus", QString("border-color: %1;").arg(css_colour(colours.focused_border))) +
           rule(selector + error, "", QString("border-color: %1;").arg(css_colour(colour::error))) +
           rule(selector + error, ":focus", QString("border-color: %1;").arg(css_colour(colour::error))) +
           // Of two rules that weigh the same the later wins: a field that is disabled looks it over its
           // error, and a read-only one keeps its own text colour when it is disabled too.
           rule(selector, ":disabled",
                QString("color: %1; border-color: %2;")
                    .arg(css_colour(colour::muted), css_colour(colour::line))) +
           rule(selector, "[readOnly=\"true\"]", QString("color: %1;").arg(css_colour(colour::secondary)));
}

}  // namespace

QString text_field_rules() {
    QString rules;
    for (const Size size : sizes) {
        const TextFieldMetrics metrics = text_field_metrics(size);
        const QString selector = QString("[%1=\"%2\"]").arg(size_property).arg(static_cast<int>(size));
        rules += QString("QLineEdit%1 { border-radius: %2px; padding: 0 %3px; }\n")
                     .arg(selector, QString::number(metrics.radius), QString::number(metrics.padding));
        rules += QString("QPlainTextEdit%1 { border-radius: %2px; padding: 8px 10px; }\n")
                     .arg(selector, QString::number(metrics.radius));
        rules += QString("QLineEdit%1[%2=\"true\"] { padding-left: %3px; }\n")
                     .arg(selector, icon_property,
                          QString::number(metrics.leading_icon_size() + metrics.padding + 14));
    }
    for (const Size size : sizes) {
        const QString selector = QString("[%1=\"%2\"]").arg(size_property).arg(static_cast<int>(size));
        rules += rule(selector, "", QString("border-width: %1px;").arg(text_field_metrics(size).border));
    }
    // After the sizes, so that the amber look's border wins.
    rules += colour_rules("plain", editor_colours({}));
    rules += colour_rules("headline", editor_colours({.size = Size::headline}));
    rules += colour_rules("amber", editor_colours({.amber = true}), "1.5px");
    return rules;
}

void mark_text_field(QWidget* editor, const TextField::Options& options, bool shows_error) {
    editor->setProperty(look_property, look_name(options));
    editor->setProperty(size_property, static_cast<int>(options.size));
    editor->setProperty(icon_property, options.leading_icon != Icon::none);
    editor->setProperty(error_property, shows_error);
}

}  // namespace halvorune::desktop::kit
