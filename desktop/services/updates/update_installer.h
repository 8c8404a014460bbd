// Fetches and installs releases. Whether to is decided above it. UI thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace halvorune::desktop {

struct UpdateInstallError {
    enum class Kind : std::uint8_t {
        not_installed = 0,
        not_found = 1,
        download_failed = 2,
        apply_failed = 3
    };

    Kind kind = Kind::not_installed;
    QString message;
};

constexpr const char* kind_name(UpdateInstallError::Kind kind) {
    using enum UpdateInstallError::Kind;
    switch (kind) {
        case not_installed: return "not_installed";
        case not_found: return "not_found";
        case download_failed: return "download_failed";
        case apply_failed: return "apply_failed";
    }
    return "unknown";
}

class UpdateInstaller {
public:
    // Nothing means success.
    using Outcome = std::optional<UpdateInstallError>;

    virtual ~UpdateInstaller() = default;

    // Downloads the newest release, unless it is older than the one wanted. Calls `done` later, unless the
    // installer is destroyed first.
    virtual void check_and_download(const QString& wanted_version,
                                    std::function<void(const Outcome&)> done) = 0;

    // Has the downloaded release installed as soon as this process has ended.
    virtual Outcome apply() = 0;
};

}  // namespace halvorune::desktop
