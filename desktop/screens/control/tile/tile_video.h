// The page of a tile on which its stream plays, with the badges and notices over it. Its presenter is made
// when first needed and then serves every later stream. UI thread only.
#pragma once

#include <QWidget>

#include "desktop/kit/video/video_tile.h"
#include "desktop/kit/video/video_tile_frame.h"
#include "desktop/screens/control/room.h"
#include "desktop/screens/control/tile/tile_view.h"
#include "desktop/services/viewer_pool.h"

namespace halvorune::desktop::control {

class TileVideo : public QWidget {
    Q_OBJECT

public:
    // `frame` is the one that the page lies in, whose corners and border the picture must show.
    TileVideo(ViewerPool& pool, PresenterFactory make_presenter, const kit::VideoTileFrame& frame,
              QWidget* parent);
    ~TileVideo() override;

    void follow(const std::optional<media::StreamRef>& wanted);
    const std::optional<media::StreamRef>& stream() const { return stream_; }

    // Nothing while no stream is followed. Rejoins an ended stream when it is time to.
    std::optional<StreamReading> poll(SteadyTime now);

    // Cheap when nothing has changed.
    void update_overlays(const View& view);

private:
    struct OverlayInput {
        View view;
        media::PixelSize size;
        kit::TilePlacement placement;

        bool operator==(const OverlayInput&) const = default;
    };

    void ensure_video();

    ViewerPool& pool_;
    PresenterFactory make_presenter_;
    const kit::VideoTileFrame& frame_;
    std::unique_ptr<media::Presenter> presenter_;
    VideoTile* video_ = nullptr;
    ViewerPool::Handle handle_;
    std::optional<media::StreamRef> stream_;
    RejoinRule rejoin_;
    std::optional<OverlayInput> drawn_;
};

}  // namespace halvorune::desktop::control
