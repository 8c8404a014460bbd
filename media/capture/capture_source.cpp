#include "media/capture/capture_source.h"

#include <algorithm>

namespace halvorune::media {

std::optional<UriParts> split_uri(std::string_view uri) {
    const std::size_t colon = uri.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;

    const std::string_view scheme = uri.substr(0, colon);
    const auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!std::ranges::all_of(scheme, allowed)) return std::nullopt;
    return UriParts{std::string(scheme), std::string(uri.substr(colon + 1))};
}

std::string format_mode(const Mode& mode) {
    std::string text =
        std::to_string(mode.width) + "x" + std::to_string(mode.height) + "@" + std::to_string(mode.fps_num);
    if (mode.fps_den != 1) text += "/" + std::to_string(mode.fps_den);
    return text;
}

Mode apply_request(Mode mode, const SourceSpec& spec) {
    if (spec.width > 0) mode.width = spec.width;
    if (spec.height > 0) mode.height = spec.height;
    if (spec.fps_num > 0) {
        mode.fps_num = spec.fps_num;
        mode.fps_den = std::max(spec.fps_den, 1);
    }
    return mode;
}

}  // namespace halvorune::media
