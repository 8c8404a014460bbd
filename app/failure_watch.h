// What keeps a failure from vanishing, from before the application object exists to the end: the updater's
// errors, the report of a failed start, the log file and the crash handler. UI thread only.
#pragma once

#include "app/logging.h"
#include "app/startup_report.h"
#include "desktop/services/crashes/crash_handler.h"
#include "desktop/services/updates/updater_hooks.h"

namespace halvorune::desktop {

class FailureWatch {
public:
    FailureWatch(Logging& logging, const CommandLine& command_line, const QString& profile,
                 updates::UpdaterHookSink& updater_hooks);
    ~FailureWatch() { mark_started(); }

    // Nobody sits in front of this run, and it reports nothing.
    bool automated() const { return automated_; }

    void report_bad_config(const QString& message) const;
    // Crash reports carry that file from then on.
    void move_log(const QString& path);
    // From here on a fatal message is a crash, not a failed start.
    void mark_started() { logging_.logger.set_fatal_listener({}); }
    // Does nothing when it runs already.
    void start_crash_handler();

private:
    Logging& logging_;
    const bool automated_;
    const StartupReport report_;
    QString log_path_;
    crash::CrashHandler crash_handler_;
};

}  // namespace halvorune::desktop
