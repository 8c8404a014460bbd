// The version of a release, in the form of Semantic Versioning 2.0.0. Callable from any thread.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace halvorune::desktop::api {

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    QString pre_release;  // Without its hyphen; empty for a release.

    // -1, 0 or 1, as this version is below, equal to or above the other.
    int compare(const Version& other) const;
    bool is_below(const Version& other) const { return compare(other) < 0; }

    QString to_string() const;

    bool operator==(const Version&) const = default;
};

// A leading "v" and build metadata are accepted and dropped.
std::optional<Version> parse_version(const QString& text);

}  // namespace halvorune::desktop::api
