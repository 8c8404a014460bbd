// The run that a member sees: the desktop, with diagnostics, crash reports and updates wired to it. Members
// are destroyed in the reverse of their order here, and all before the desktop. UI thread only.
#pragma once

#include "app/desktop.h"
#include "app/failure_watch.h"
#include "app/reporting.h"
#include "app/updating.h"
#include "desktop/services/updates/update_service.h"

namespace halvorune::desktop {

class NormalRun {
public:
    NormalRun(Desktop& desktop, const LaunchConfig& config, Logging& logging, FailureWatch& failures);

    // Shows the window, restores the sign-in and runs the event loop. Gives the exit code.
    int exec();

private:
    void follow_log();
    void follow_session();
    void follow_context();
    void offer_updates(const LaunchConfig& config);
    void on_first_turn();

    Desktop& desktop_;
    Logging& logging_;
    FailureWatch& failures_;
    Reporting reporting_;
    services::Diagnostics& diagnostics_ = reporting_.diagnostics;
    QTimer view_timer_;
    std::unique_ptr<UpdateSource> update_source_;  // Both are null where there are no updates.
    std::unique_ptr<services::UpdateService> updater_;
};

}  // namespace halvorune::desktop
