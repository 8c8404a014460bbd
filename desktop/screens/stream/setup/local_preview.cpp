/*
 * Opens, closes and measures the capture preview, with `source_` telling whether a source is
 * shown.
 */
#include "desktop/screens/stream/setup/local_preview.h"

namespace halvorune::desktop::stream {

using std::chrono::steady_clock;

LocalPreview::LocalPreview(std::unique_ptr<media::CapturePreview> preview)
    : preview_(std::move(preview)), meter_(0) {}

void LocalPreview::show(const QString& uri) {
    if (uri == source_) return;
    source_ = uri;
    meter_ = PreviewMeter(preview_->frames_received());
    if (uri.isEmpty()) {
        preview_->close();
    } else {
        preview_->open(uri.toStdString());  // A source that can't be used shows in `error`.
    }
}

void LocalPreview::release(std::function<void()> done) {
    // Measured before `source_` is cleared, since measure() takes the height as 0 without a
    // source, and the format would be lost.
    measure();
    // Lets a later show() of the same source open it again instead of returning early.
    source_.clear();
    preview_->close(std::move(done));
}

void LocalPreview::measure() {
    const int height = source_.isEmpty() ? 0 : static_cast<int>(preview_->height());
    meter_.measure(steady_clock::now(), preview_->frames_received(), height, preview_->frames_per_second());
}

bool LocalPreview::has_video() const {
    return meter_.has_video(steady_clock::now());
}

QString LocalPreview::error() const {
    return source_.isEmpty() ? QString() : QString::fromStdString(preview_->last_error());
}

}  // namespace halvorune::desktop::stream
