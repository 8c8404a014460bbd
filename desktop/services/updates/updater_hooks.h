// The updater library's turn at the very start of the program, and the errors that it reports then, before
// there is a log or anywhere to send them.
#pragma once

#include <mutex>

#include "desktop/services/updates/updater_events.h"

namespace halvorune::desktop::updates {

// Any thread may use it.
class UpdaterHookSink {
public:
    // Keeps the newest errors, but not the library's complaint about a copy that it did not install.
    void record(const QString& level, const QString& message);
    // Nothing is recorded afterwards.
    Events take_hook_events();

private:
    std::mutex mutex_;
    Events events_;
    bool closed_ = false;
};

// At a plain start, may replace this process with a newer release. The sink is never destroyed, because the
// library may log from a detached thread during exit.
UpdaterHookSink& run_updater_hooks(bool plain_start);

}  // namespace halvorune::desktop::updates
