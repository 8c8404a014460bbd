// One crash on its way to the service: announce it, upload its dump, then send the log around it. A step
// whose failure may pass is tried again. Destroying it abandons whatever is under way. UI thread only.
#pragma once

#include "desktop/services/crashes/crash_reports_policy.h"
#include "desktop/services/crashes/crash_store.h"
#include "desktop/services/diagnostics/diagnostics.h"

namespace halvorune::desktop::services {

struct ReadCrash {
    QByteArray dump;
    std::optional<api::ReportContext> context;  // Of the run that crashed.
    std::vector<LogLine> lines;
};

class CrashUpload final : public QObject {
    Q_OBJECT

public:
    CrashUpload(api::DiagnosticsTransport& transport, const Diagnostics& diagnostics,
                const CrashReportsPolicy& policy, PendingCrash crash, ReadCrash content);

    // From the first step that has not succeeded, in this run or an earlier one.
    void proceed();

signals:
    void dump_sent(const QString& crash_report_id);
    // One of these comes last.
    void finished();   // Sent, or refused for good.
    void postponed();  // Left for the next run.

private:
    api::ReportContext context() const { return content_.context.value_or(diagnostics_.where()); }
    void announce();
    void put_dump(const api::CrashDumpUpload& target);
    void send_log();
    void on_failed(const api::ApiError& error);

    api::DiagnosticsTransport& transport_;
    const Diagnostics& diagnostics_;
    PendingCrash crash_;
    ReadCrash content_;
    const int most_attempts_;
    int attempts_ = 0;
    Backoff backoff_;
    QTimer retry_timer_;
};

}  // namespace halvorune::desktop::services
