// The install marker, "halvorune-install.json", which each release carries beside its programs:
// {"id", "version", "program", "files": {PATH: SIZE}}, with every other file of the release in "files", by
// its "/"-separated path inside the release. An unpack writes the marker last, so a release is whole when its
// marker reads and every file that it lists is there with its size; nothing swaps in a release that isn't.
// Without Qt: the setup, the launcher and the updater's copy read it, and the library too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorune::platform::updater {

inline constexpr char install_marker_file[] = "halvorune-install.json";

struct ReleaseFile {
    std::string path;  // UTF-8, "/"-separated, inside the release.
    std::uint64_t size = 0;
};

struct ReleaseMarker {
    std::string id;
    std::string version;
    std::string program;
    std::vector<ReleaseFile> files;
};

// Nothing unless the text is a JSON object whose version and program are texts that aren't empty; a "files"
// that is there must be an object of sizes (whole numbers) for paths that stay inside the release.
std::optional<ReleaseMarker> parse_install_marker(std::string_view text);
// Of the release in `folder`; nothing when its marker is missing or doesn't read.
std::optional<ReleaseMarker> read_install_marker(const std::filesystem::path& folder);

// The program of the release in `folder`, when its marker reads and lists it among the release's files: a
// file inside the release, whatever else the marker names ("../x.exe", "C:\\x.exe"). Nothing otherwise.
std::optional<std::filesystem::path> program_of(const std::filesystem::path& folder);

// What keeps the release in `folder` from being whole: no marker that reads, a marker without the list of
// files, a file that is missing, is no plain file or has another size. Empty when it is whole.
std::string missing_from_release(const std::filesystem::path& folder);

}  // namespace halvorune::platform::updater
