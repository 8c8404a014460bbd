// What a button looks like: its variants and sizes, and the rules that turn them into colours and type.
#pragma once

#include <optional>

#include "desktop/kit/icons/icons.h"
#include "desktop/kit/style/fonts.h"

namespace halvorune::desktop::kit {

enum class ButtonVariant : std::uint8_t {
    primary = 0,
    secondary = 1,
    outline = 2,
    link = 3,
    danger = 4,
    light = 5,
    warning = 6
};

enum class ButtonSize : std::uint8_t {
    small = 0,        // 30 px high
    compact = 1,      // 34
    medium = 2,       // 36
    regular = 3,      // 40
    large = 4,        // 44
    field = 5,        // 48, beside a large text field
    hero = 6,         // 64, always bold
    form = 7,         // 48, in larger type
    extra_large = 8,  // 52
    tall_field = 9,   // 60, beside an extra large text field
};

enum class LinkTone : std::uint8_t { cyan = 0, amber = 1, muted = 2 };

struct ButtonStyle {
    ButtonVariant variant = ButtonVariant::outline;
    ButtonSize size = ButtonSize::regular;
    Icon icon = Icon::none;
    bool icon_only = false;  // Square; the text becomes the tool tip and the accessible name.
    bool emphasis = false;   // An outline button's text is cyan.
    bool expanding = false;
    bool dim_when_disabled = false;  // Fades the colours instead of turning grey.
    LinkTone link_tone = LinkTone::cyan;
    bool heavy = false;        // An outline button has a light, thicker border.
    bool inline_link = false;  // A link inside running text.

    bool operator==(const ButtonStyle&) const = default;
};

struct ButtonMetrics {
    int height = 0;
    int font_px = 0;
    int padding = 0;  // At each side.
    int radius = 0;
    int icon_size = 0;
    int icon_gap = 0;

    bool operator==(const ButtonMetrics&) const = default;
};

// Replaces the variant's colours while it is enabled.
struct ButtonOverride {
    ARGB text = colour::none;
    ARGB border = colour::none;
    double border_width = 1.0;
    bool enabled = false;

    bool operator==(const ButtonOverride&) const = default;
};

struct ButtonState {
    bool disabled = false;
    bool hovered = false;
    bool pressed = false;
};

struct ButtonColours {
    ARGB fill = colour::none;
    ARGB text = colour::none;
    ARGB border = colour::none;

    bool operator==(const ButtonColours&) const = default;
};

ButtonMetrics button_metrics(ButtonSize size);
ButtonColours button_colours(const ButtonStyle& style, const ButtonOverride& custom, ButtonState state);
double button_border_width(const ButtonStyle& style, const ButtonOverride& custom);
TypeStyle button_type(const ButtonStyle& style, const ButtonOverride& custom, int font_px);

}  // namespace halvorune::desktop::kit
