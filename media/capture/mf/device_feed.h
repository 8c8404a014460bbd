// The registry of Media Foundation's capture devices.
#pragma once

#include <span>

#include "media/capture/device/device_registry.h"
#include "media/capture/mf/enumerator.h"

namespace halvorune::media::capture::mf {

inline constexpr std::string_view uri_scheme = "mf";

std::shared_ptr<device::DeviceRegistry> make_mf_registry();
std::shared_ptr<device::DeviceRegistry> make_device_registry(std::unique_ptr<DeviceEnumerator> enumerator,
                                                             std::chrono::milliseconds settle);

// "Front Camera · USB 2.0 · 1280×720 at 30 fps", with the mode that the device opens in by default.
std::string device_label(const EnumeratedDevice& device, std::span<const Mode> modes);

}  // namespace halvorune::media::capture::mf
