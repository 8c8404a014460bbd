/*
 * Reads a mode from the text after "pattern:", lets the request adjust it, and builds a template
 * of that size. Each frame is then copied from the template by produce(), and hook() writes the
 * number on top. open_content() has to succeed first, because produce() uses the template without
 * checking for one.
 */
#include "media/capture/paced/pattern_source.h"

#include <charconv>

namespace halvorune::media::capture {
namespace {

constexpr Mode default_mode{.width = 1280, .height = 720, .fps_num = 50};

// Both take what they match off the front of the text.
bool take_number(std::string_view& text, std::int32_t& number) {
    // from_chars takes a minus sign but no spaces or plus, hence the test for a positive number. A
    // value too big for 32 bits fails too.
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return failure == std::errc() && number > 0;
}

bool take(std::string_view& text, char wanted) {
    if (!text.starts_with(wanted)) return false;
    text.remove_prefix(1);
    return true;
}

// Empty text gives the default. "640x480" replaces only the size and keeps 50 as the rate;
// "640x480@30000/1001" sets all four numbers; "640x480@" is refused.
std::optional<Mode> parse_mode(std::string_view text) {
    Mode mode = default_mode;
    if (text.empty()) return mode;
    if (!take_number(text, mode.width) || !take(text, 'x') || !take_number(text, mode.height)) return {};
    if (take(text, '@')) {
        if (!take_number(text, mode.fps_num)) return {};
        if (take(text, '/') && !take_number(text, mode.fps_den)) return {};
    }
    // Leftovers spoil the whole text: "640x480@50fps" fails on "fps".
    if (!text.empty()) return {};
    return mode;
}

}  // namespace

bool PatternSource::open_content(const SourceSpec& spec, Mode& mode, std::string& error) {
    const std::optional<UriParts> uri = split_uri(spec.uri);
    if (!uri || uri->scheme != "pattern") {
        error = "not a pattern: URI: " + spec.uri;
        return false;
    }
    const std::optional<Mode> written = parse_mode(uri->rest);
    if (!written) {
        error = "pattern: takes WxH or WxH@fps, e.g. pattern:1280x720@50, not '" + uri->rest + "'";
        return false;
    }
    mode = apply_request(*written, spec);
    // Judges the mode after the request was applied, not the one in the URI. NV12 has one chroma
    // pair for two by two pixels, so odd sizes don't fit.
    if (mode.width % 2 != 0 || mode.height % 2 != 0 || mode.width < PatternTemplate::least_width ||
        mode.height < PatternTemplate::least_height) {
        error = "pattern: needs an even size of at least " + std::to_string(PatternTemplate::least_width) +
                "x" + std::to_string(PatternTemplate::least_height) + ", not " + format_mode(mode);
        return false;
    }
    // A larger size is about to be refused, and its template could fill the memory first.
    if (within_size_limit(mode)) template_.emplace(mode.width, mode.height);
    return true;
}

bool PatternSource::produce(Nv12Buffer* buffer, std::uint64_t sequence, std::int64_t /*due_ns*/) {
    // Without a buffer nothing is drawn, yet the slot counts as made: false would mean that there
    // was no picture.
    if (buffer) template_->draw(*buffer, sequence);
    return true;
}

void PatternSource::hook(Nv12Buffer& buffer, std::uint64_t sequence) {
    stamp_frame_number(buffer, sequence);
}

}  // namespace halvorune::media::capture
