// A start that fails has no connection over which to say so. It saves a report in the profile, and starts a
// second copy of the program that sends it and exits.
#pragma once

#include <QStringList>

#include <memory>

#include "desktop/core/command_line.h"
#include "desktop/core/log_store.h"

namespace halvorune::desktop {

// It owns all that it uses, so a copy can be used on any thread at any time.
struct StartupReport {
    void record_diagnostic_event(const LogLine& failure, const QString& code) const;

    std::shared_ptr<const LogStore> store;
    QString profile;
    QString program;
    QStringList arguments;
    bool enabled = false;
};

// The second copy's: it has to find the same profile and the same service.
QStringList relaunch_arguments(const CommandLine& command_line);

}  // namespace halvorune::desktop
