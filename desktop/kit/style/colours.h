// The program's one dark palette.
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

namespace halvorune::desktop::kit {

// 0xAARRGGBB. An alpha of 0 paints nothing.
using ARGB = std::uint32_t;

namespace colour {

inline constexpr ARGB none = 0;
inline constexpr ARGB white = 0xFFFFFFFF;

// Surfaces, from the deepest to the most raised.
inline constexpr ARGB ink = 0xFF07090C;  // Also the text on bright fills.
inline constexpr ARGB sunken = 0xFF0A0D12;
inline constexpr ARGB window = 0xFF0D1117;
inline constexpr ARGB rail = 0xFF10151C;
inline constexpr ARGB surface = 0xFF141A22;
inline constexpr ARGB raised = 0xFF1C242E;
inline constexpr ARGB overlay = 0xCC07090C;

// Lines and text, from the faintest to the brightest.
inline constexpr ARGB line = 0xFF26303C;
inline constexpr ARGB border = 0xFF364252;
inline constexpr ARGB muted = 0xFF5E6A7A;
inline constexpr ARGB caption = 0xFF8C98A8;
inline constexpr ARGB secondary = 0xFFA3AFBD;
inline constexpr ARGB text = 0xFFE8EDF3;

inline constexpr ARGB cyan = 0xFF2BE3FF;
inline constexpr ARGB cyan_text = 0xFF8FF0FF;
inline constexpr ARGB cyan_fill = 0xFF0E3A45;
inline constexpr ARGB cyan_border = 0xFF1E5A68;
inline constexpr ARGB cyan_deep = 0xFF062A33;

inline constexpr ARGB live = 0xFFE5212E;
inline constexpr ARGB live_hover = 0xFFF03A46;
inline constexpr ARGB error = 0xFFFF6B72;
inline constexpr ARGB red_text = 0xFFFF8A90;
inline constexpr ARGB red_fill = 0xFF2A1114;
inline constexpr ARGB red_border = 0xFF5C1E24;

inline constexpr ARGB amber = 0xFFFFB020;
inline constexpr ARGB amber_text = 0xFFFFC85C;
inline constexpr ARGB amber_fill = 0xFF2E2208;
inline constexpr ARGB amber_border = 0xFF6B4A0C;
inline constexpr ARGB on_amber = 0xFF1A1200;

inline constexpr ARGB violet_text = 0xFFC7B6FF;
inline constexpr ARGB violet_fill = 0xFF2A1F45;
inline constexpr ARGB violet_border = 0xFF4A3A78;

}  // namespace colour

constexpr bool is_transparent(ARGB argb) {
    return argb >> 24 == 0;
}

constexpr ARGB with_alpha(ARGB argb, std::uint8_t alpha) {
    return (argb & 0x00FFFFFF) | ARGB{alpha} << 24;
}

inline QColor to_qcolor(ARGB argb) {
    return QColor::fromRgba(argb);
}

// "#2BE3FF" when opaque, else "rgba(7,9,12,0.80)".
QString css_colour(ARGB argb);

}  // namespace halvorune::desktop::kit
