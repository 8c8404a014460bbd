// The order of releases, on which the program and its updater must agree.
#pragma once

#include <compare>
#include <string_view>

namespace halvorune {

// The precedence of Semantic Versioning 2.0.0, for texts such as "1.2.3" and "1.2.3-rc.1": well formed, and
// without build metadata.
std::strong_ordering compare_versions(std::string_view left, std::string_view right);

}  // namespace halvorune
