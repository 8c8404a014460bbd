// The services that upload a profile's diagnostics and crash reports, and the mode that runs nothing else.
// UI thread only.
#pragma once

#include "desktop/connection/http/http_diagnostics_transport.h"
#include "desktop/core/command_line.h"
#include "desktop/services/crashes/crash_reports.h"
#include "desktop/services/crashes/crashpad_store.h"

namespace halvorune::desktop {

struct Reporting {
    // The client and the log must outlive it.
    Reporting(api::HttpApiClient& client, const LogStore& log, const QString& profile,
              const QString& device_id, bool automated);

    // Starts on what earlier runs left behind.
    void send_saved();

    const QString unsent_folder;
    api::HttpDiagnosticsTransport transport;
    services::Diagnostics diagnostics;
    crash::CrashpadStore crash_store;
    services::CrashReports crash_reports;
};

// --send-diagnostics. What it can't send in time stays for the next run, so the exit code is always 0.
int send_diagnostics_mode(int& argc, char** argv, const CommandLine& command_line, const QString& profile,
                          const LogStore& log);

}  // namespace halvorune::desktop
