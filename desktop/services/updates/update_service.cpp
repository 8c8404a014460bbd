/*
 * Follows the update feed and takes a newer release from offer to restart. A check fetches the
 * feed; a readable answer first settles whether to show release notes, then becomes the offered
 * state, which starts a download. A finished download makes the state ready, and only then can a
 * restart apply it. State changes pass through set_state(), which tells listeners, and failures
 * end in report(), which limits how often each code is sent.
 */
#include "desktop/services/updates/update_service.h"

#include <QDateTime>

#include "desktop/api/futures.h"
#include "desktop/core/log_categories.h"
#include "desktop/core/profile.h"
#include "desktop/core/timing.h"
#include "desktop/services/updates/updater_events.h"

namespace halvorune::desktop::services {

UpdateService::UpdateService(api::Version current, UpdateDeps deps, UpdateConfig config)
    : current_(std::move(current)), deps_(std::move(deps)), config_(std::move(config)) {
    connect(&check_timer_, &QTimer::timeout, this, &UpdateService::check);
    connect_single_shot(retry_timer_, this, &UpdateService::download_if_due);
}

void UpdateService::start() {
    check();
    start_timer(check_timer_, config_.check_interval);
}

void UpdateService::check() {
    // The exchange marks the check as running and tests for one already under way in a single
    // step, so the timer can't start a second fetch.
    if (std::exchange(check_status_, CheckStatus::checking) == CheckStatus::checking) return;
    emit changed();
    deps_.feed.fetch(api::while_alive(this, [this](const api::UpdateFeedResult& feed) { on_feed(feed); }));
}

void UpdateService::dismiss() {
    // A forced update can't be put aside.
    if (state_.phase == UpdatePhase::none || state_.forced) return;
    UpdateState put_aside = state_;
    put_aside.dismissed = true;
    set_state(put_aside);
}

void UpdateService::restart_to_update() {
    if (state_.phase != UpdatePhase::ready || restarting_) return;
    if (const auto error = deps_.installer.apply()) {
        note_failure("applying", *error, "update_apply_failed", "The update can't be applied");
        emit restart_failed();
        return;
    }
    // Set only once the installer has accepted, so that a failed attempt can be repeated, while a
    // second click can't apply twice.
    restarting_ = true;
    qCInfo(log_updater, "restarting to update to %s", qUtf8Printable(state_.version));
    if (deps_.quit) deps_.quit();
}

void UpdateService::try_again() {
    // A retry may still be waiting on the timer; download_if_due() stops it, so the two don't both
    // start a download.
    if (state_.failed && !download_running_) download_if_due();
}

void UpdateService::quit() {
    if (deps_.quit) deps_.quit();
}

void UpdateService::whats_new_seen() {
    if (whats_new_) write_setting(deps_.settings_path, setting::whats_new_shown, whats_new_->id);
    whats_new_.reset();
}

void UpdateService::on_feed(const api::UpdateFeedResult& feed) {
    check_status_ = feed ? CheckStatus::succeeded : CheckStatus::failed;
    emit changed();
    if (!feed) return on_feed_failed(feed.error());
    look_for_whats_new(*feed);
    offer(*feed);
}

void UpdateService::on_feed_failed(const api::UpdateFeedError& error) {
    const bool unreachable = error.kind == api::UpdateFeedError::Kind::unreachable;
    const char* const trouble = unreachable ? "can't be reached" : "can't be read";
    qCInfo(log_updater, "the update feed %s: %s", trouble, qUtf8Printable(error.message));
    report(unreachable ? "update_feed_unreachable" : "update_feed_invalid",
           QString("The update feed ") + trouble, error.message);
}

void UpdateService::look_for_whats_new(const api::UpdateFeedDocument& feed) {
    // The flag is set by the first readable feed, whatever it holds, so this happens once in a
    // run. While the running version is below the latest, the notes are passed over.
    if (std::exchange(whats_new_looked_, true) || !feed.notes || current_.is_below(feed.latest)) return;
    const QString shown = read_setting(deps_.settings_path, setting::whats_new_shown).toString();
    if (shown == feed.notes->id) return;

    whats_new_ = feed.notes;
    // Nothing is new to somebody who starts with this version.
    if (shown.isEmpty()) return whats_new_seen();
    emit whats_new_ready();
}

void UpdateService::offer(const api::UpdateFeedDocument& feed) {
    // Clears an offer that no longer holds. A download still running then ends with a version that
    // doesn't match, and its result is ignored.
    if (!current_.is_below(feed.latest)) return set_state({});

    // With 1.1 running, a minimum of 1.2 and a latest of 1.3, the update is forced; with 1.2
    // running it is optional. Phase and failure carry over, so a release that is ready isn't
    // downloaded again at the next check.
    UpdateState offered{.phase = state_.phase,
                        .forced = current_.is_below(feed.minimum),
                        .version = feed.latest.to_string(),
                        .failed = state_.failed};
    if (offered.version != state_.version) {
        qCInfo(log_updater, "%s update to %s", offered.forced ? "a forced" : "an optional",
               qUtf8Printable(offered.version));
        offered.phase = UpdatePhase::downloading;
        offered.failed = false;
    }
    set_state(offered);
    download_if_due();
}

void UpdateService::download_if_due() {
    // The phase is tested first, so the running flag is set only when a download really starts. If
    // one is running for an older version, on_downloaded() comes back here for the newer.
    if (state_.phase != UpdatePhase::downloading || std::exchange(download_running_, true)) return;
    retry_timer_.stop();
    UpdateState trying = state_;
    trying.failed = false;
    set_state(trying);
    deps_.installer.check_and_download(
        state_.version,
        api::while_alive(this, [this, version = state_.version](const UpdateInstaller::Outcome& error) {
            on_downloaded(version, error);
        }));
}

void UpdateService::on_downloaded(const QString& version, const UpdateInstaller::Outcome& error) {
    // Must come before the version test, or the download started from there would be refused as
    // already running.
    download_running_ = false;
    // If 1.4 was offered while 1.3 was downloading, the outcome for 1.3 is dropped, even a
    // failure, and 1.4 is fetched.
    if (version != state_.version) return download_if_due();
    if (error) {
        note_failure("downloading", *error, "update_download_failed", "The update can't be downloaded");
        UpdateState failed = state_;
        failed.failed = true;
        set_state(failed);
        return start_timer(retry_timer_, config_.retry);
    }
    qCInfo(log_updater, "%s is ready", qUtf8Printable(version));
    UpdateState ready = state_;
    ready.phase = UpdatePhase::ready;
    set_state(ready);
}

void UpdateService::set_state(const UpdateState& state) {
    // The new state is in place before listeners hear of it, and an equal one is not announced.
    // Callers pass a separate object: the exchange moves the old state out first, so `state_`
    // itself would be emptied.
    if (std::exchange(state_, state) != state) emit changed();
}

void UpdateService::note_failure(const char* doing, const UpdateInstallError& error, const QString& code,
                                 const QString& text) {
    qCInfo(log_updater, "%s %s failed (%s): %s", doing, qUtf8Printable(state_.version), kind_name(error.kind),
           qUtf8Printable(error.message));
    report(code, text, kind_name(error.kind) + (": " + error.message));
}

void UpdateService::report(const QString& code, const QString& text, const QString& detail) {
    const std::int64_t now_ns = deps_.clock.now();
    const auto [last, is_first] = last_report_ns_.try_emplace(code, now_ns);
    // Each code has its own interval, counted from the last report let through. Those held back
    // don't extend it, so a lasting fault is still reported from time to time.
    if (!is_first && now_ns - last->second < to_ns(config_.report_interval)) return;
    last->second = now_ns;

    // The event carries wall-clock time, while the interval above is measured on the injected
    // clock.
    api::DiagnosticEvent event{.time_ms = QDateTime::currentMSecsSinceEpoch(),
                               .component = "halvorune.updater",
                               .message = text,
                               .code = code,
                               .details = {{"running", current_version()}}};
    if (!state_.version.isEmpty()) event.details.emplace_back("update", state_.version);
    if (!detail.isEmpty()) event.details.emplace_back("detail", updates::scrub_message(detail));
    if (deps_.report) deps_.report(std::move(event));
}

}  // namespace halvorune::desktop::services
