#include "app/desktop.h"

#include <QApplication>
#include <QDesktopServices>

#include "app/screen_table.h"
#include "base/build_info.h"
#include "desktop/core/launch_config.h"
#include "desktop/core/log_categories.h"
#include "desktop/services/credential_keychain.h"

namespace halvorune::desktop {

namespace {

// How long a stream stays joined after its last tile has gone.
constexpr std::chrono::seconds viewer_grace{3};

void log_media_line(std::string_view component, const std::string& line) {
    qCInfo(log_engine, "%.*s: %s", static_cast<int>(component.size()), component.data(), line.c_str());
}

MediaFactoryOptions media_options() {
    return {.window_system = parse_window_system(QGuiApplication::platformName().toStdString()),
            .log = log_media_line,
            .capture = qgetenv("HALVORUNE_CAPTURE_DEVICES") != "none"};
}

}  // namespace

Desktop::Desktop(const LaunchConfig& config)
    : status(config.status_file),
      keychain(keychain::make_credential_keychain()),
      services(config, program_version, keychain.get(), &QDesktopServices::openUrl),
      media(make_media_factory(services.tickets(), media_options())),
      viewers([this] { return media->make_viewer(); }),
      account(services.session(), services.client(), services.sign_in(), config),
      window({services.client(), services.push(), services.session(), *media, services.tickets(), config,
              status, viewers},
             account, screen_table()) {
    viewers.schedule = [](std::function<void()> task) {
        QTimer::singleShot(viewer_grace, qApp, std::move(task));
    };
    QObject::connect(&window, &shell::ShellWindow::organisation_changed, &services.tickets(),
                     &api::QtTicketProvider::set_organisation_id);
    window.set_version(program_version);
}

}  // namespace halvorune::desktop
