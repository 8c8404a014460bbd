// The version of the media wire protocol.
#pragma once

#include <cstdint>

namespace halvorune::media {

inline constexpr std::uint8_t wire_version = 2;

constexpr bool accept_version(std::uint8_t version) {
    return version == wire_version;
}

}  // namespace halvorune::media
