// What all diagnostic events about the updater have in common. Callable from any thread.
#pragma once

#include <vector>

#include "desktop/api/diagnostics_upload.h"

namespace halvorune::desktop::updates {

using Events = std::vector<api::DiagnosticEvent>;

// The updater's texts don't pass through the log, so they are redacted here; its paths also name the user.
QString scrub_message(QString text);

// Sorts them oldest first, and keeps as many as one anonymous upload takes.
void keep_newest_events(Events& events);

}  // namespace halvorune::desktop::updates
