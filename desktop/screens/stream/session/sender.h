// The sender engine, and the hand-over of the capture device to it and back. A device can't be opened
// twice, so the engine starts only once the preview has closed, and the preview must stay closed for as long
// as the engine is stopping. UI thread only.
#pragma once

#include <QTimer>

#include "desktop/services/ui_dispatcher.h"
#include "media/engine/sender_engine.h"

namespace halvorune::desktop::stream {

class LocalPreview;

class Sender : public QObject {
    Q_OBJECT

public:
    // `engine` is null in a build that can't stream, and then nothing may be started. What is sent is drawn
    // on `presenter`. The preview and the presenter outlive this.
    Sender(std::unique_ptr<media::SenderEngine> engine, media::Presenter& presenter, LocalPreview& preview,
           std::chrono::milliseconds hand_over_patience);

    void start(const QString& uplink_session_id, const QString& source_uri);
    void stop();

    bool is_available() const { return engine_ != nullptr; }
    bool is_stopping() const { return stopping_; }
    media::SenderStatus status() const { return engine_->status(); }
    media::SenderStats stats() const { return engine_->stats(); }

signals:
    // The hand-over still completes if the preview closes after all.
    void hand_over_late();
    void handed_over();
    void stopped();

private:
    void start_source_after_preview(std::uint64_t run, const media::SenderConfig& config);

    UiDispatcher dispatcher_;
    std::unique_ptr<media::SenderEngine> engine_;
    Subscription sender_preview_;
    LocalPreview& preview_;
    QTimer patience_;
    std::uint64_t run_ = 0;  // Advanced by each stop, which calls off a hand-over that is under way.
    bool stopping_ = false;
};

}  // namespace halvorune::desktop::stream
