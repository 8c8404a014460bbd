#include "desktop/screens/control/tile/tile_video.h"

#include "desktop/kit/layout/building.h"
#include "desktop/screens/control/tile/tile_overlays.h"

namespace halvorune::desktop::control {

TileVideo::TileVideo(ViewerPool& pool, PresenterFactory make_presenter, const kit::VideoTileFrame& frame,
                     QWidget* parent)
    : QWidget(parent), pool_(pool), make_presenter_(std::move(make_presenter)), frame_(frame) {
    setObjectName("video_page");
    kit::vbox(0, this);
}

TileVideo::~TileVideo() {
    handle_.reset();
    delete video_;
    if (presenter_) presenter_->stop();
}

void TileVideo::follow(const std::optional<media::StreamRef>& wanted) {
    if (wanted == stream_) return;
    if (wanted) ensure_video();
    handle_ = wanted && presenter_ ? pool_.attach(*wanted, *presenter_) : ViewerPool::Handle();
    stream_ = handle_ ? wanted : std::nullopt;
    rejoin_ = {};
}

std::optional<StreamReading> TileVideo::poll(SteadyTime now) {
    if (!handle_) return std::nullopt;
    StreamReading reading{handle_.status(), handle_.stats()};
    if (rejoin_.is_due(reading.status.state, now)) handle_.rejoin();
    return reading;
}

void TileVideo::update_overlays(const View& view) {
    if (!video_) return;
    const OverlayInput input{stream_ ? view : View(), device_pixel_size(video_), frame_.placement(video_)};
    if (std::exchange(drawn_, input) == input) return;
    const double ratio = video_->devicePixelRatio();
    presenter_->set_overlays(
        kit::tile_overlay_images(&frame_, overlay_images(input.view, input.size, ratio), video_, ratio));
}

void TileVideo::ensure_video() {
    if (presenter_) return;
    presenter_ = make_presenter_();
    if (!presenter_) return;
    video_ = kit::named("video", new VideoTile(*presenter_, this));
    // A native window moves with its native ancestors only, and only they clip it: without them the picture
    // stays behind when the grid scrolls or reflows.
    winId();
    layout()->addWidget(video_);
}

}  // namespace halvorune::desktop::control
