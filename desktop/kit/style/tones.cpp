#include "desktop/kit/style/tones.h"

#include <algorithm>
#include <array>

namespace halvorune::desktop::kit {

ToneColours tone_colours(Tone tone) {
    using namespace colour;
    switch (tone) {
        case Tone::live: return {live, white, none};
        case Tone::ready: return {cyan_fill, cyan_text, cyan};
        case Tone::stalled: return {amber, on_amber, none};
        case Tone::offline: return {.text = caption, .border = muted, .dashed = true};
        case Tone::problem:
        case Tone::reconnecting: return {amber_fill, amber_text, amber};
        case Tone::error: return {red_fill, error, error};
        case Tone::cyan: return {cyan_fill, cyan_text, cyan_border};
        case Tone::grey: return {raised, secondary, border};
        case Tone::raised: return {raised, text, border};
        case Tone::muted: return {none, secondary, muted};
        case Tone::outline: return {.text = secondary, .border = muted, .dashed = true};
        case Tone::red: return {red_fill, red_text, red_border};
        case Tone::amber: return {amber_fill, amber_text, amber_border};
        case Tone::violet: return {violet_fill, violet_text, violet_border};
        case Tone::neutral: return {none, secondary, border};
        case Tone::overlay: return {overlay, text, none};
    }
    return {};
}

MessageColours message_tone_colours(MessageTone tone) {
    using namespace colour;
    switch (tone) {
        case MessageTone::neutral: return {surface, border, secondary};
        case MessageTone::info: return {cyan_fill, cyan_border, cyan_text};
        case MessageTone::warning: return {amber_fill, amber_border, amber_text};
        case MessageTone::danger: return {red_fill, red_border, error};
    }
    return {};
}

StatusColours status_tone_colours(StatusTone tone) {
    using namespace colour;
    switch (tone) {
        case StatusTone::neutral: return {raised, text, secondary, border, secondary};
        case StatusTone::ready: return {cyan_deep, text, cyan_text, cyan_border, cyan};
        case StatusTone::live: return {0xFFC8141F, white, 0xFFFFD6D9, 0xFFF28A90, white};
        case StatusTone::warning: return {amber, on_amber, 0xFF4A3300, 0xFF8A5D00, on_amber};
        case StatusTone::problem: return {red_fill, text, 0xFFF3B4B8, red_border, error};
    }
    return {};
}

std::optional<Tone> tone_from_name(QStringView name) {
    static constexpr auto names = std::to_array<QStringView>(
        {u"live", u"ready", u"stalled", u"offline", u"problem", u"error", u"reconnecting", u"cyan", u"grey",
         u"raised", u"muted", u"outline", u"red", u"amber", u"violet", u"neutral", u"overlay"});
    static_assert(names.size() == static_cast<std::size_t>(Tone::overlay) + 1);
    const auto found = std::ranges::find(names, name);
    if (found == names.end()) return std::nullopt;
    return static_cast<Tone>(found - names.begin());
}

}  // namespace halvorune::desktop::kit
