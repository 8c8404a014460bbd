#include "app/failure_watch.h"

#include <QDateTime>
#include <QDir>

#include "base/build_info.h"
#include "desktop/core/device_file.h"
#include "desktop/core/launch_config.h"
#include "desktop/core/log_categories.h"
#include "desktop/core/profile.h"
#include "desktop/services/diagnostics/diagnostics.h"
#include "desktop/services/updates/updater_log.h"

namespace halvorune::desktop {
namespace {

bool is_normal_run(const CommandLine& command_line) {
    return !command_line.print_config && !command_line.self_test && !command_line.update;
}

// So that even a crash during start-up says which version it was.
void write_initial_crash_context(const QString& profile) {
    QDir().mkpath(crash_database_dir(profile));
    save_file(crash_context_path(profile),
              api::crash_report_body({.app = api::client_context(program_version)}));
}

}  // namespace

FailureWatch::FailureWatch(Logging& logging, const CommandLine& command_line, const QString& profile,
                           updates::UpdaterHookSink& updater_hooks)
    : logging_(logging),
      automated_(!is_normal_run(command_line) || qgetenv("HALVORUNE_AUTOMATED") == "1"),
      report_{.store = logging.store,
              .profile = profile,
              .program = executable_path(),
              .arguments = relaunch_arguments(command_line),
              .enabled = !automated_ && services::diagnostics_enabled_setting(settings_file(profile))},
      log_path_(default_log_path(profile)) {
    if (is_normal_run(command_line)) {
        updates::record_updater_failures(profile, updater_hooks.take_hook_events(), report_.enabled);
    }
    logging.logger.set_fatal_listener(
        [report = report_](const LogLine& line) { report.record_diagnostic_event(line, "fatal"); });
    // A profile that doesn't exist yet is no news; a log that is a pipe or a device is.
    if (QString why; !logging.logger.open(log_path_, &why) && QFileInfo::exists(log_path_)) {
        qWarning("halvorune: can't open the log file %s: %s", qUtf8Printable(log_path_), qUtf8Printable(why));
    }
    if (report_.enabled) {
        write_initial_crash_context(profile);
        start_crash_handler();
    }
}

void FailureWatch::report_bad_config(const QString& message) const {
    qCCritical(log_app, "the launch config: %s", qUtf8Printable(message));
    report_.record_diagnostic_event({.time_ms = QDateTime::currentMSecsSinceEpoch(),
                                     .level = LogLevel::error,
                                     .category = log_app().categoryName(),
                                     .message = "the launch config: " + logging_.redactor.redact(message)},
                                    "config_invalid");
}

void FailureWatch::move_log(const QString& path) {
    if (QString why; !logging_.logger.open(path, &why)) {
        qWarning("halvorune: can't open the log file %s: %s", qUtf8Printable(path), qUtf8Printable(why));
    }
    crash_handler_.replace_attachment(std::exchange(log_path_, path), path);
}

void FailureWatch::start_crash_handler() {
    const QString& profile = report_.profile;
    const crash::CrashHandler::Options options{
        .handler = QFileInfo(report_.program).dir().filePath(crash::crash_handler_path()),
        .database = crash_database_dir(profile),
        .annotations = {{"version", program_version},
                        {"platform", api::client_context(program_version).platform.toStdString()},
                        {"device_id", load_device_identity(profile).toStdString()}},
        .attachments = {log_path_, crash_context_path(profile)}};
    if (QString error; !crash_handler_.start(options, &error))
        qCInfo(log_app, "no crash dumps: %s", qUtf8Printable(error));
}

}  // namespace halvorune::desktop
