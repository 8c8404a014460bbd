// How fast the USB port of a device runs, which explains why a camera lacks its better modes. Any thread
// may call it.
#pragma once

#include <cstdint>

#include "media/capture/mf/text.h"

namespace halvorune::media::capture::mf {

enum class LinkSpeed : std::uint8_t { unknown = 0, low_or_full = 1, high = 2, super = 3, super_plus = 4 };

// Asks the nearest hub above the device. Unknown when there is none, or any step fails.
LinkSpeed usb_link_speed(const WideString& symbolic_link);

// "USB 2.0"; empty when unknown.
std::string link_speed_name(LinkSpeed speed);

}  // namespace halvorune::media::capture::mf
