// Named looks of chips, messages and the status surface, and their colours.
#pragma once

#include <QStringView>

#include <optional>

#include "desktop/kit/style/colours.h"

namespace halvorune::desktop::kit {

enum class Tone : std::uint8_t {
    // States of a stream or a connection.
    live,
    ready,
    stalled,
    offline,
    problem,
    error,
    reconnecting,
    // Plain looks.
    cyan,
    grey,
    raised,
    muted,
    outline,
    red,
    amber,
    violet,
    neutral,
    overlay,
};

enum class MessageTone : std::uint8_t { neutral, info, warning, danger };

enum class StatusTone : std::uint8_t { neutral, ready, live, warning, problem };

struct ToneColours {
    ARGB fill = colour::none;
    ARGB text = colour::none;
    ARGB border = colour::none;
    bool dashed = false;
};

struct MessageColours {
    ARGB background = colour::none;
    ARGB border = colour::none;
    ARGB text = colour::none;
};

struct StatusColours {
    ARGB background = colour::none;
    ARGB text = colour::none;
    ARGB secondary = colour::none;
    ARGB frame = colour::none;   // The border of the preview.
    ARGB accent = colour::none;  // The status word and its glyph.
};

constexpr bool is_state_tone(Tone tone) {
    return tone <= Tone::reconnecting;
}

ToneColours tone_colours(Tone tone);
MessageColours message_tone_colours(MessageTone tone);
StatusColours status_tone_colours(StatusTone tone);

// The tone whose enumerator is spelt exactly so.
std::optional<Tone> tone_from_name(QStringView name);

}  // namespace halvorune::desktop::kit
