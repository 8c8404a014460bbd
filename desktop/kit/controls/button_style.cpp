#include "desktop/kit/controls/button_style.h"

namespace halvorune::desktop::kit {

namespace {

using namespace colour;

ButtonColours link_colours(const ButtonStyle& style, ButtonState state) {
    const ARGB fill = (state.hovered || state.pressed) && !style.inline_link ? raised : none;
    switch (style.link_tone) {
        case LinkTone::amber: return {fill, amber_text};
        case LinkTone::muted: return {fill, state.hovered ? text : secondary};
        case LinkTone::cyan: break;
    }
    return {none, state.hovered ? cyan_text : cyan};
}

ButtonColours enabled_colours(const ButtonStyle& style, ButtonState state) {
    switch (style.variant) {
        case ButtonVariant::primary: return {state.hovered ? cyan_text : cyan, ink};
        case ButtonVariant::secondary: return {raised, text, state.hovered ? caption : border};
        case ButtonVariant::outline:
            return {state.hovered || state.pressed ? raised : none,
                    style.emphasis && !style.heavy ? cyan : text, style.heavy ? text : border};
        case ButtonVariant::link: return link_colours(style, state);
        case ButtonVariant::danger: return {state.hovered ? live_hover : live, white};
        case ButtonVariant::light: return {state.hovered ? white : text, ink};
        case ButtonVariant::warning: return {state.hovered ? amber_text : amber, ink};
    }
    return {};
}

ButtonColours disabled_colours(const ButtonStyle& style) {
    if (style.dim_when_disabled) {
        const auto dim = [](ARGB argb) { return is_transparent(argb) ? argb : with_alpha(argb, 115); };
        const ButtonColours resting = enabled_colours(style, {});
        return {dim(resting.fill), dim(resting.text), dim(resting.border)};
    }
    switch (style.variant) {
        case ButtonVariant::secondary: return {raised, muted, line};
        case ButtonVariant::outline: return {none, muted, line};
        case ButtonVariant::link: return {none, muted};
        default: return {raised, muted};
    }
}

ButtonColours override_colours(const ButtonOverride& custom, ButtonState state) {
    return {.fill = state.pressed || state.hovered ? with_alpha(custom.text, state.pressed ? 48 : 31) : none,
            .text = state.disabled ? with_alpha(custom.text, 128) : custom.text,
            .border = custom.border};
}

int weight(const ButtonStyle& style, const ButtonOverride& custom) {
    if (style.size == ButtonSize::hero) return 700;
    if (custom.enabled) return custom.border_width > 1 ? 600 : 500;
    switch (style.variant) {
        case ButtonVariant::secondary: return 500;
        case ButtonVariant::outline: return style.heavy ? 600 : 500;
        case ButtonVariant::link:
            if (style.inline_link) return 400;
            return style.link_tone == LinkTone::muted ? 500 : 600;
        default: return 700;
    }
}

}  // namespace

ButtonMetrics button_metrics(ButtonSize size) {
    switch (size) {
        case ButtonSize::small: return {30, 13, 12, 6, 10, 8};
        case ButtonSize::compact: return {34, 13, 12, 6, 12, 8};
        case ButtonSize::medium: return {36, 14, 14, 8, 12, 8};
        case ButtonSize::regular: return {40, 14, 16, 8, 12, 8};
        case ButtonSize::large: return {44, 15, 20, 8, 10, 8};
        case ButtonSize::field: return {48, 14, 16, 8, 14, 8};
        case ButtonSize::hero: return {64, 20, 24, 10, 14, 12};
        case ButtonSize::form: return {48, 16, 18, 8, 14, 8};
        case ButtonSize::extra_large: return {52, 15, 20, 8, 12, 8};
        case ButtonSize::tall_field: return {60, 14, 16, 8, 12, 8};
    }
    return {40, 14, 16, 8, 10, 8};
}

ButtonColours button_colours(const ButtonStyle& style, const ButtonOverride& custom, ButtonState state) {
    if (custom.enabled) return override_colours(custom, state);
    return state.disabled ? disabled_colours(style) : enabled_colours(style, state);
}

double button_border_width(const ButtonStyle& style, const ButtonOverride& custom) {
    if (custom.enabled) return custom.border_width;
    return style.variant == ButtonVariant::outline && style.heavy ? 1.5 : 1.0;
}

TypeStyle button_type(const ButtonStyle& style, const ButtonOverride& custom, int font_px) {
    TypeStyle type{.px = font_px, .weight = weight(style, custom)};
    if (style.size == ButtonSize::form && type.weight == 500) --type.px;
    return type;
}

}  // namespace halvorune::desktop::kit
