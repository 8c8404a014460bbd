// Where this copy's updates come from, and the mode that only updates. UI thread only.
#pragma once

#include <memory>

#include "desktop/connection/http/http_update_feed.h"
#include "desktop/core/launch_config.h"
#include "desktop/services/updates/velopack_installer.h"

namespace halvorune::desktop {

struct UpdateSource {
    // Null when the configuration names no feed, or the installed version is no version. With
    // `restart_arguments`, the program starts again after an update.
    static std::unique_ptr<UpdateSource> open(const QUrl& base_url,
                                              const std::optional<QStringList>& restart_arguments);

    api::Version current;
    api::HttpUpdateFeed feed;
    updates::VelopackInstaller installer;
};

// --update. Runs the event loop, prints the outcome and gives the exit code.
int run_update(const LaunchConfig& config);

}  // namespace halvorune::desktop
