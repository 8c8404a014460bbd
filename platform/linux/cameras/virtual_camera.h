// The layer's capture devices. HALVORUNE_VIRTUAL_CAMERAS names a folder, and each `*.camera` file in it is
// one device, which is plugged and unplugged by adding and removing the file:
//
//     name=Front Camera
//     usb=2                        optional: 1, 2, 3 or 3.1
//     mode=1280x720@30 mjpg        one or more: mjpg, nv12 or yuy2
//     mode=640x480@30000/1001 yuy2
//     access=denied                optional: the privacy settings keep programs from the camera
//
// Other lines are passed over. Nothing here keeps state; any thread may call it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/com.h"

namespace halvorune::platform {

struct CameraMode {
    int width = 0;
    int height = 0;
    int fps_num = 0;
    int fps_den = 1;
    GUID subtype;

    bool operator==(const CameraMode&) const = default;
};

// The virtual hub has one port of each speed; these are their numbers.
enum class UsbPort : std::uint8_t {
    none = 0,
    full_speed = 1,
    high_speed = 2,
    super_speed = 3,
    super_speed_plus = 4
};

struct VirtualCamera {
    std::filesystem::path file;
    std::u16string link;
    std::u16string name;
    UsbPort port = UsbPort::none;
    std::vector<CameraMode> modes;
    bool denied = false;

    bool operator==(const VirtualCamera&) const = default;
};

// Empty when the variable is not set.
std::filesystem::path camera_folder();

// In the order of their file names.
std::vector<VirtualCamera> list_cameras(const std::filesystem::path& folder = camera_folder());

// Nothing once it is unplugged.
std::optional<VirtualCamera> read_camera(const std::filesystem::path& file);

}  // namespace halvorune::platform
