#include "platform/updater/install_marker.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/updater/json.h"

namespace halvorune::platform::updater {
namespace {

// Far beyond any marker: a release of a few hundred files.
constexpr std::uintmax_t most_marker_bytes = 1 << 20;
// Sizes are whole numbers that a double holds exactly.
constexpr double most_exact_size = 9007199254740992.0;  // 2^53

// As the package's archive allows a path: relative, "/"-separated, no "." or ".." or empty part, and none of
// the characters that Windows gives a meaning of its own or refuses in a name. A NUL, which JSON may escape,
// would end the path where the system reads it.
bool is_inside(std::string_view path) {
    constexpr std::string_view refused = "\\:<>\"|?*";
    if (path.empty() || std::ranges::any_of(path, [&](char c) {
            return static_cast<unsigned char>(c) < 32 || refused.find(c) != refused.npos;
        }))
        return false;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::filesystem::path path_of(const std::filesystem::path& folder, std::string_view inside) {
    std::filesystem::path path = folder;
    for (std::size_t start = 0; start <= inside.size();) {
        const std::size_t end = std::min(inside.find('/', start), inside.size());
        path /= std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(inside.data()) + start,
                                                    reinterpret_cast<const char8_t*>(inside.data()) + end));
        start = end + 1;
    }
    return path;
}

}  // namespace

std::optional<ReleaseMarker> parse_install_marker(std::string_view text) {
    const std::optional<JsonValue> json = parse_json(text);
    if (!json || !json->is(JsonValue::Kind::object)) return std::nullopt;
    ReleaseMarker marker{
        .id = json->text_of("id"), .version = json->text_of("version"), .program = json->text_of("program")};
    if (marker.version.empty() || marker.program.empty()) return std::nullopt;
    if (const JsonValue* const files = json->find("files")) {
        if (!files->is(JsonValue::Kind::object)) return std::nullopt;
        for (const auto& [path, size] : files->members()) {
            const double bytes = size.number();
            if (!size.is(JsonValue::Kind::number) || bytes < 0 || bytes > most_exact_size ||
                std::floor(bytes) != bytes || !is_inside(path) || path == install_marker_file)
                return std::nullopt;
            marker.files.push_back({.path = path, .size = static_cast<std::uint64_t>(bytes)});
        }
    }
    return marker;
}

std::optional<ReleaseMarker> read_install_marker(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / install_marker_file;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > most_marker_bytes) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    return file ? parse_install_marker(text) : std::nullopt;
}

std::optional<std::filesystem::path> program_of(const std::filesystem::path& folder) {
    const std::optional<ReleaseMarker> marker = read_install_marker(folder);
    if (!marker || std::ranges::none_of(
                       marker->files, [&](const ReleaseFile& file) { return file.path == marker->program; }))
        return std::nullopt;
    return path_of(folder, marker->program);
}

std::string missing_from_release(const std::filesystem::path& folder) {
    const std::optional<ReleaseMarker> marker = read_install_marker(folder);
    if (!marker) return "no install marker";
    if (marker->files.empty()) return "an install marker without the release's files";
    if (std::ranges::none_of(marker->files,
                             [&](const ReleaseFile& file) { return file.path == marker->program; }))
        return "an install marker that doesn't list its program";
    for (const ReleaseFile& file : marker->files) {
        const std::filesystem::path path = path_of(folder, file.path);
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return file.path + " is missing";
        if (std::filesystem::file_size(path, error) != file.size || error) return file.path + " isn't whole";
    }
    return {};
}

}  // namespace halvorune::platform::updater
