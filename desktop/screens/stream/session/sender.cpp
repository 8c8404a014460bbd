/*
 * Starts the engine once the preview's close callback has been posted back to the UI thread, with
 * `run_` tying that callback to the start that asked for it.
 */
#include "desktop/screens/stream/session/sender.h"

#include "desktop/core/log_categories.h"
#include "desktop/core/timing.h"
#include "desktop/screens/stream/setup/local_preview.h"

namespace halvorune::desktop::stream {

Sender::Sender(std::unique_ptr<media::SenderEngine> engine, media::Presenter& presenter,
               LocalPreview& preview, std::chrono::milliseconds hand_over_patience)
    : engine_(std::move(engine)), preview_(preview) {
    if (engine_) sender_preview_ = engine_->subscribe_preview(presenter);
    patience_.setInterval(hand_over_patience);
    connect_single_shot(patience_, this, [this] {
        qCWarning(log_stream, "capture preview close timed out before streaming");
        emit hand_over_late();
    });
}

void Sender::start(const QString& uplink_session_id, const QString& source_uri) {
    const media::SenderConfig config{.uplink_session_id = uplink_session_id.toStdString(),
                                     .source = {.uri = source_uri.toStdString()}};
    patience_.start();
    preview_.release([this, run = run_, config, poster = dispatcher_.poster()] {
        poster.post_task([this, run, config] { start_source_after_preview(run, config); });
    });
}

// Advancing `run_` disowns a close that is still pending: one begun as run 3 finds 4 and starts
// nothing.
void Sender::stop() {
    ++run_;
    patience_.stop();
    // Set before the engine is asked, so that is_stopping() holds until the posted task clears it,
    // just before `stopped`.
    stopping_ = true;
    engine_->stop([this, poster = dispatcher_.poster()] {
        poster.post_task([this] {
            stopping_ = false;
            emit stopped();
        });
    });
}

void Sender::start_source_after_preview(std::uint64_t run, const media::SenderConfig& config) {
    // Checked before the timer is stopped, since a stale callback would otherwise silence the
    // patience of a newer start.
    if (run != run_) return;
    patience_.stop();
    engine_->start(config);
    emit handed_over();
}

}  // namespace halvorune::desktop::stream
