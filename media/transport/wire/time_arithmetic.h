// Arithmetic on times that came from the network, where anyone can choose them to overflow.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace halvorune::media {

// The deadline of something that is not planned.
inline constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

constexpr std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

constexpr std::int64_t wrapping_subtract(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// Nothing when the result does not fit.
constexpr std::optional<std::int64_t> checked_subtract(std::int64_t a, std::int64_t b) {
    const std::int64_t difference = wrapping_subtract(a, b);
    if ((difference < a) != (b > 0)) return std::nullopt;
    return difference;
}

constexpr double ns_to_ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

constexpr double ns_to_seconds(std::int64_t ns) {
    return static_cast<double>(ns) / 1e9;
}

}  // namespace halvorune::media
