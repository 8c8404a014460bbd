// Sends the crashes of earlier runs, one at a time, and keeps current the file from which a crash of this run
// would take its context. UI thread only; the store and the disk are left to a thread of its own.
#pragma once

#include <QThreadPool>

#include <deque>

#include "desktop/services/crashes/crash_upload.h"

namespace halvorune::desktop::services {

class CrashReports final : public QObject {
    Q_OBJECT

public:
    static constexpr std::int64_t most_dump_bytes = 32 << 20;

    // The first three must outlive it.
    CrashReports(CrashStore& store, api::DiagnosticsTransport& transport, const Diagnostics& diagnostics,
                 QString context_path, const CrashReportsPolicy& policy = {});

    // While diagnostics are off, it forgets them instead.
    void send_pending();
    void write_crash_context();

    bool idle() const { return !round_; }

signals:
    void drained();
    void crash_sent(const QString& crash_report_id);

private:
    template <typename Work, typename Done>
    void on_store(Work work, Done done);

    void listed(const std::vector<PendingCrash>& crashes);
    void take_next();
    void send(const PendingCrash& crash, ReadCrash content);
    void forget(const QString& id);
    void forget_all();
    void end_round();

    CrashStore& store_;
    api::DiagnosticsTransport& transport_;
    const Diagnostics& diagnostics_;
    const QString context_path_;
    const CrashReportsPolicy policy_;

    std::unique_ptr<QObject> round_;  // Lives while there is work, and guards all that comes back for it.
    std::deque<PendingCrash> queue_;  // Oldest first.
    std::unique_ptr<CrashUpload> current_;
    UiDispatcher dispatcher_;
    QThreadPool disk_;  // One thread, so tasks run in order. It finishes them all before it goes.
};

}  // namespace halvorune::desktop::services
