/*
 * Turns a folder of text files into camera descriptions. Listing walks the folder and reads each
 * file with the right extension, and reading passes every mode line to a parser that takes a mode
 * whole or not at all. Each call reads the disk anew, so two listings can be compared to see what
 * has changed.
 */
#include "platform/linux/cameras/virtual_camera.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/media_foundation.h"

namespace halvorune::platform {
namespace {

namespace fs = std::filesystem;

constexpr int largest_side = 8192;
constexpr int largest_rate_term = 1'000'000;
constexpr int highest_fps = 1000;

// Empty unless the text is UTF-8.
std::u16string to_utf16(const std::string& text) {
    try {
        return fs::path(text).u16string();
    } catch (const fs::filesystem_error&) {
        return {};
    }
}

UsbPort parse_port(const std::string& version) {
    if (version.starts_with("1")) return UsbPort::full_speed;
    if (version.starts_with("2")) return UsbPort::high_speed;
    // Tested before the plain 3, which would match 3.1 as well.
    if (version.starts_with("3.1")) return UsbPort::super_speed_plus;
    if (version.starts_with("3")) return UsbPort::super_speed;
    return UsbPort::none;
}

std::optional<GUID> parse_subtype(const std::string& format) {
    if (format == "nv12") return MFVideoFormat_NV12;
    if (format == "yuy2") return MFVideoFormat_YUY2;
    if (format == "mjpg") return MFVideoFormat_MJPG;
    return std::nullopt;
}

std::optional<CameraMode> parse_mode(const std::string& line) {
    std::istringstream text(line);
    const auto number = [&](int& value, int largest) {
        return text >> value && value >= 1 && value <= largest;
    };
    // Takes the character only when it comes next, so a missing slash leaves the text untouched
    // for the format. Peeking skips no spaces: `1280 x720` is refused.
    const auto mark = [&](char wanted) { return text.peek() == wanted && text.ignore(); };

    CameraMode mode;
    std::string format;
    // `1280x720@30 mjpg` leaves the denominator at its default of 1, while `@30000/1001` reads
    // both terms. A slash without a valid number after it spoils the line.
    const bool well_formed = number(mode.width, largest_side) && mark('x') &&
                             number(mode.height, largest_side) && mark('@') &&
                             number(mode.fps_num, largest_rate_term) &&
                             (!mark('/') || number(mode.fps_den, largest_rate_term)) && text >> format;
    const std::optional<GUID> subtype = parse_subtype(format);
    // Multiplying avoids rounding the rate: 30000/1001 compares 30000 with 1000 * 1001. The
    // largest product, 1000 * 1,000,000, still fits in an int.
    if (!well_formed || !subtype || mode.fps_num > highest_fps * mode.fps_den) return std::nullopt;
    mode.subtype = *subtype;
    return mode;
}

}  // namespace

fs::path camera_folder() {
    const char* folder = std::getenv("HALVORUNE_VIRTUAL_CAMERAS");
    return folder ? folder : "";
}

std::vector<VirtualCamera> list_cameras(const fs::path& folder) {
    std::vector<VirtualCamera> cameras;
    std::error_code failure;
    // A folder that can't be opened, such as an empty path, gives an empty list. An error midway
    // ends the walk and keeps the cameras read so far.
    for (fs::directory_iterator entry(folder, failure); !failure && entry != fs::directory_iterator();
         entry.increment(failure)) {
        if (entry->path().extension() != ".camera") continue;
        if (std::optional<VirtualCamera> camera = read_camera(entry->path()))
            cameras.push_back(std::move(*camera));
    }
    // Directories are walked in no particular order.
    std::ranges::sort(cameras, {}, &VirtualCamera::file);
    return cameras;
}

std::optional<VirtualCamera> read_camera(const fs::path& file) {
    std::error_code failure;
    if (!fs::is_regular_file(file, failure)) return std::nullopt;
    std::ifstream lines(file);
    if (!lines) return std::nullopt;

    VirtualCamera camera{.file = file, .link = to_utf16("VIRTUAL#" + file.stem().string())};
    for (std::string line; std::getline(lines, line);) {
        // Without an equals sign, npos + 1 wraps to 0 and the value is the whole line, but then no
        // key below matches.
        const std::string value = line.substr(line.find('=') + 1);
        if (line.starts_with("name=")) camera.name = to_utf16(value);
        if (line.starts_with("usb=")) camera.port = parse_port(value);
        if (line.starts_with("access=")) camera.denied = value == "denied";
        if (line.starts_with("mode=")) {
            if (const std::optional<CameraMode> mode = parse_mode(value)) camera.modes.push_back(*mode);
        }
    }
    return camera;
}

}  // namespace halvorune::platform
