#include "app/startup_report.h"

#include <QProcess>

#include "desktop/services/diagnostics/saved_events.h"

namespace halvorune::desktop {
namespace {

constexpr std::chrono::milliseconds log_before = std::chrono::minutes(10);

}  // namespace

void StartupReport::record_diagnostic_event(const LogLine& failure, const QString& code) const {
    if (!enabled) return;
    const api::DiagnosticEvent event{.time_ms = failure.time_ms,
                                     .component = failure.category,
                                     .message = failure.message,
                                     .code = code,
                                     .startup = true};
    const api::DiagnosticsUpload::Log log{
        .reason = api::LogReason::error,
        .lines = store->lines(failure.time_ms - log_before.count(), failure.time_ms,
                              api::log_upload_limits(/*signed_in=*/false).lines)};
    if (services::save_early_events(profile, {event}, log) && !program.isEmpty()) {
        QProcess::startDetached(program, arguments);
    }
}

QStringList relaunch_arguments(const CommandLine& command_line) {
    QStringList arguments{"--send-diagnostics"};
    if (command_line.profile) arguments << "--profile" << *command_line.profile;
    if (command_line.config) arguments << "--config" << *command_line.config;
    return arguments;
}

}  // namespace halvorune::desktop
