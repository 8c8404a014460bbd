#include "desktop/services/crashes/crash_reports.h"

#include <QDir>

#include <thread>

#include "desktop/core/log_categories.h"

namespace halvorune::desktop::services {
namespace {

bool can_be_sent(const PendingCrash& crash) {
    return crash.dump_bytes <= CrashReports::most_dump_bytes &&
           (crash.dump_bytes > 0 || !crash.sent_as.isEmpty());
}

std::optional<ReadCrash> read_crash(CrashStore& store, const PendingCrash& crash,
                                    const CrashReportsPolicy& policy) {
    const std::optional<CrashFiles> files = store.read(crash.id);
    if (!files) return std::nullopt;
    return ReadCrash{.dump = files->dump,
                     .context = api::read_crash_context(files->context),
                     .lines = policy.parse_log(files->log, crash.crashed_at - policy.log_before.count(),
                                               crash.crashed_at + policy.log_after.count(),
                                               api::log_upload_limits(/*signed_in=*/true).lines)};
}

void save_context(const QString& path, const QByteArray& bytes, const CrashReportsPolicy& policy) {
    QDir().mkpath(QFileInfo(path).path());
    QString error;
    for (int attempt = 1; !policy.save_file(path, bytes, &error); ++attempt) {
        if (attempt >= policy.context_write_attempts) {
            qCWarning(log_diagnostics, "could not write the crash context: %s", qUtf8Printable(error));
            return;
        }
        std::this_thread::sleep_for(policy.context_write_pause);
    }
}

}  // namespace

CrashReports::CrashReports(CrashStore& store, api::DiagnosticsTransport& transport,
                           const Diagnostics& diagnostics, QString context_path,
                           const CrashReportsPolicy& policy)
    : store_(store),
      transport_(transport),
      diagnostics_(diagnostics),
      context_path_(std::move(context_path)),
      policy_(policy) {
    disk_.setMaxThreadCount(1);
    connect(&diagnostics, &Diagnostics::where_changed, this, &CrashReports::write_crash_context);
    connect(&diagnostics, &Diagnostics::enabled_changed, this, [this](bool on) {
        if (!on) forget_all();
    });
}

// Runs `work` on the disk's thread, and gives its result to `done` on this one unless the round has ended.
template <typename Work, typename Done>
void CrashReports::on_store(Work work, Done done) {
    disk_.start([work, done, poster = dispatcher_.poster(), round = QPointer(round_.get())] {
        poster.post(round, [done, result = work()](QObject*) mutable { done(std::move(result)); });
    });
}

void CrashReports::send_pending() {
    if (!diagnostics_.enabled()) return forget_all();
    if (round_) return;
    round_ = std::make_unique<QObject>();
    on_store([this] { return store_.pending(); }, [this](const auto& crashes) { listed(crashes); });
}

void CrashReports::write_crash_context() {
    disk_.start([this, bytes = api::crash_report_body(diagnostics_.where())] {
        save_context(context_path_, bytes, policy_);
    });
}

void CrashReports::listed(const std::vector<PendingCrash>& crashes) {
    queue_.assign(crashes.begin(), crashes.end());
    for (; queue_.size() > policy_.keep_newest; queue_.pop_front()) {
        disk_.start([this, id = queue_.front().id] { store_.forget(id); });
    }
    if (!queue_.empty()) qCInfo(log_diagnostics, "%zu crash report(s) to send", queue_.size());
    if (queue_.size() < crashes.size()) {
        qCInfo(log_diagnostics, "dropping %zu old crash report(s): only the newest %zu are kept",
               crashes.size() - queue_.size(), policy_.keep_newest);
    }
    take_next();
}

void CrashReports::take_next() {
    current_.reset();
    if (queue_.empty()) return end_round();
    const PendingCrash crash = queue_.front();
    queue_.pop_front();

    if (!can_be_sent(crash)) {
        qCInfo(log_diagnostics, "a crash dump of %lld bytes can't be sent: removed",
               qint64{crash.dump_bytes});
        return forget(crash.id);
    }
    on_store([this, crash] { return read_crash(store_, crash, policy_); },
             [this, crash](std::optional<ReadCrash> content) {
                 if (content) return send(crash, std::move(*content));
                 qCInfo(log_diagnostics, "a crash couldn't be read: removed");
                 forget(crash.id);
             });
}

void CrashReports::send(const PendingCrash& crash, ReadCrash content) {
    current_ = std::make_unique<CrashUpload>(transport_, diagnostics_, policy_, crash, std::move(content));
    connect(current_.get(), &CrashUpload::dump_sent, this, [this, id = crash.id](const QString& sent_as) {
        // Should this run end before the log is out, the next one sends only that.
        disk_.start([this, id, sent_as] { store_.mark(id, sent_as); });
        emit crash_sent(sent_as);
    });
    connect(current_.get(), &CrashUpload::finished, this, [this, id = crash.id] { forget(id); });
    connect(current_.get(), &CrashUpload::postponed, this,
            [this] { dispatcher_.poster().post(QPointer(round_.get()), [this](QObject*) { take_next(); }); });
    current_->proceed();
}

void CrashReports::forget(const QString& id) {
    on_store([this, id] { return store_.forget(id); }, [this](bool) { take_next(); });
}

void CrashReports::forget_all() {
    round_ = std::make_unique<QObject>();
    queue_.clear();
    current_.reset();
    on_store(
        [this] {
            for (const PendingCrash& crash : store_.pending()) store_.forget(crash.id);
            return true;
        },
        [this](bool) {
            qCInfo(log_diagnostics, "diagnostics are off: crash reports forgotten");
            end_round();
        });
}

void CrashReports::end_round() {
    round_.reset();
    emit drained();
}

}  // namespace halvorune::desktop::services
