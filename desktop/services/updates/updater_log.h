// The updater's own processes run while the program does not, and leave their errors in log files. Each start
// reads what was added to those since the last.
#pragma once

#include <QDateTime>
#include <QStringList>

#include "desktop/services/updates/updater_events.h"

namespace halvorune::desktop::updates {

// The application's own log, and the one that all applications of this user share.
QStringList updater_log_paths(const QString& application);

// The errors in whole lines of the file. In the shared log, only those of processes that name the
// application.
Events scan_velopack_log(const QString& text, const QString& file_name, const QDateTime& modified,
                         const QString& application);

// The newest errors that no earlier scan has found; the state file remembers how far each log was read.
Events scan_updater_logs(const QStringList& paths, const QString& state_path, const QString& application);

// Saves the hook's events and the logs' among the profile's unsent diagnostics. With reporting off it still
// scans, so that switching on later reports nothing from before.
void record_updater_failures(const QString& profile, Events hook_events, bool reporting);

}  // namespace halvorune::desktop::updates
