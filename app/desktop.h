// The long-lived objects behind the main window, and the window. Each member uses only those above it, so
// their order is that of start-up and, reversed, that of shut-down. UI thread only.
#pragma once

#include <memory>

#include "desktop/connection/api_services.h"
#include "desktop/services/media_factory.h"
#include "desktop/services/status_file.h"
#include "desktop/services/viewer_pool.h"
#include "desktop/shell/account/session_account.h"
#include "desktop/shell/shell_window.h"

namespace halvorune::desktop {

struct Desktop {
    // `config` must outlive the desktop.
    explicit Desktop(const LaunchConfig& config);

    StatusFile status;
    std::unique_ptr<api::Keychain> keychain;
    api::ApiServices services;
    std::unique_ptr<MediaFactory> media;
    ViewerPool viewers;
    shell::SessionAccount account;
    shell::ShellWindow window;
};

}  // namespace halvorune::desktop
