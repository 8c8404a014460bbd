// Diagnostics that wait on disk for a later run: one anonymous request body to a file, named for the time at
// which it was written. Callable from any thread.
#pragma once

#include <QJsonObject>
#include <QStringList>

#include <vector>

#include "desktop/api/diagnostics_upload.h"

namespace halvorune::desktop::services {

// What a pruning may delete: the oldest files beyond the newest twenty and those more than a week old, or
// only the latter.
enum class SavedPruning { to_bound, by_age };

bool write_saved_events(const QString& folder, const QJsonObject& body,
                        SavedPruning pruning = SavedPruning::to_bound);

// For what is reported before the diagnostics service exists: the events and the log, as this profile's
// installation, into its folder of unsent diagnostics.
bool save_early_events(const QString& profile, std::vector<api::DiagnosticEvent> events,
                       std::optional<api::DiagnosticsUpload::Log> log = {});

// The files' paths, oldest first.
QStringList load_saved_events(const QString& folder);

void prune_saved_events(const QString& folder, SavedPruning pruning = SavedPruning::to_bound);

}  // namespace halvorune::desktop::services
