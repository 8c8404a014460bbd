#include "app/reporting.h"

#include <QCoreApplication>

#include "base/build_info.h"
#include "desktop/core/device_file.h"
#include "desktop/core/launch_config.h"

namespace halvorune::desktop {
namespace {

constexpr std::chrono::minutes sending_deadline{2};

}  // namespace

Reporting::Reporting(api::HttpApiClient& client, const LogStore& log, const QString& profile,
                     const QString& device_id, bool automated)
    : unsent_folder(unsent_diagnostics_dir(profile)),
      transport(client),
      diagnostics(transport, log, settings_file(profile), api::client_context(program_version), device_id,
                  {.automated = automated}),
      crash_store(crash_database_dir(profile)),
      crash_reports(crash_store, transport, diagnostics, crash_context_path(profile)) {}

void Reporting::send_saved() {
    diagnostics.set_folder(unsent_folder);
    crash_reports.send_pending();
}

int send_diagnostics_mode(int& argc, char** argv, const CommandLine& command_line, const QString& profile,
                          const LogStore& log) {
    QCoreApplication application(argc, argv);
    const QUrl api_url = diagnostics_api_url(command_line, launch_config_env(), profile);
    if (api_url.isEmpty()) return 0;

    api::HttpApiClient client(api_url, program_version);
    Reporting reporting(client, log, profile, load_device_identity(profile), /*automated=*/false);
    if (!reporting.diagnostics.enabled()) return 0;

    const auto quit_if_idle = [&reporting] {
        if (reporting.diagnostics.idle() && reporting.crash_reports.idle()) QCoreApplication::quit();
    };
    QObject::connect(&reporting.diagnostics, &services::Diagnostics::drained, &application, quit_if_idle,
                     Qt::QueuedConnection);
    QObject::connect(&reporting.crash_reports, &services::CrashReports::drained, &application, quit_if_idle,
                     Qt::QueuedConnection);
    QTimer::singleShot(sending_deadline, &application, &QCoreApplication::quit);
    reporting.send_saved();
    return QCoreApplication::exec();
}

}  // namespace halvorune::desktop
