// The order of releases, on which the program and its updater must agree.
#pragma once

#include <compare>
#include <cstddef>
#include <string_view>

namespace halvorune {

// Far beyond any release, and short enough for a file name.
inline constexpr std::size_t most_version_characters = 64;

// Whether the text is a release's version as Semantic Versioning 2.0.0 writes it, without build metadata:
// three numbers without leading zeros, each below 2^32, and an optional pre-release label ("1.2.3-rc.1").
// Checked by hand, in one pass: the text comes from servers.
bool is_version(std::string_view text);

// The precedence of Semantic Versioning 2.0.0, for texts that `is_version` takes.
std::strong_ordering compare_versions(std::string_view left, std::string_view right);

}  // namespace halvorune
