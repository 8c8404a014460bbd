// Keeps the program current: reads the feed now and then, downloads a newer release in the background, and
// installs it when the member restarts. UI thread only.
#pragma once

#include <QTimer>

#include <map>

#include "base/clock.h"
#include "desktop/api/diagnostics_upload.h"
#include "desktop/services/updates/update_installer.h"
#include "desktop/services/updates/updater.h"

namespace halvorune::desktop::services {

// What it refers to must outlive the service. Either function may be empty.
struct UpdateDeps {
    api::UpdateFeed& feed;
    UpdateInstaller& installer;
    QString settings_path;
    const Clock& clock;
    std::function<void(api::DiagnosticEvent)> report;
    std::function<void()> quit;
};

struct UpdateConfig {
    QString channel;  // Only shown.
    std::chrono::milliseconds check_interval = std::chrono::hours(4);
    std::chrono::milliseconds retry = std::chrono::minutes(10);        // After a failed download.
    std::chrono::milliseconds report_interval = std::chrono::days(1);  // For each kind of problem.
};

class UpdateService final : public Updater {
    Q_OBJECT

public:
    UpdateService(api::Version current, UpdateDeps deps, UpdateConfig config);

    // Checks now, and then at every interval.
    void start();

    UpdateState state() const override { return state_; }
    QString current_version() const override { return current_.to_string(); }
    QString channel() const override { return config_.channel; }
    CheckStatus check_status() const override { return check_status_; }
    void check() override;
    void dismiss() override;
    void restart_to_update() override;
    void try_again() override;
    void quit() override;
    std::optional<api::ReleaseNotes> whats_new() const override { return whats_new_; }
    void whats_new_seen() override;

private:
    void on_feed(const api::UpdateFeedResult& feed);
    void on_feed_failed(const api::UpdateFeedError& error);
    void look_for_whats_new(const api::UpdateFeedDocument& feed);
    void offer(const api::UpdateFeedDocument& feed);
    void download_if_due();
    void on_downloaded(const QString& version, const UpdateInstaller::Outcome& error);
    void set_state(const UpdateState& state);
    void note_failure(const char* doing, const UpdateInstallError& error, const QString& code,
                      const QString& text);
    void report(const QString& code, const QString& text, const QString& detail);

    const api::Version current_;
    const UpdateDeps deps_;
    const UpdateConfig config_;

    UpdateState state_;
    CheckStatus check_status_ = CheckStatus::idle;
    bool download_running_ = false;  // Perhaps of a release that is no longer the one on offer.
    bool restarting_ = false;        // A second click must not start the program a second time.
    bool whats_new_looked_ = false;
    std::optional<api::ReleaseNotes> whats_new_;
    std::map<QString, std::int64_t> last_report_ns_;  // By code.
    QTimer check_timer_;
    QTimer retry_timer_;
};

}  // namespace halvorune::desktop::services
