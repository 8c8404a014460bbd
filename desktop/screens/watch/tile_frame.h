// The widget of one tile: header, badges, Note and picture. It shows what it is told and knows neither the
// engines nor the service. UI thread only.
#pragma once

#include <QTimer>
#include <QWidget>

#include "desktop/screens/watch/selection.h"
#include "desktop/screens/watch/tile_overlays.h"

class QStackedLayout;

namespace halvorune::desktop {
class VideoTile;
}
namespace halvorune::desktop::kit {
class Badge;
}

namespace halvorune::desktop::watch {

struct TileView {
    media::ViewerState state = media::ViewerState::connecting;
    // Who keeps the picture away, while it reconnects or has been long in coming; none before.
    media::ViewerSide side = media::ViewerSide::none;
    std::optional<std::int64_t> last_live_age_ms;
    bool show_latency = false;
    std::optional<double> latency_ms;
    bool compact = false;
    int tiles_shown = 1;
    bool can_focus = false;
    bool focused = false;
    double spinner_degrees = 0;

    bool operator==(const TileView&) const = default;
};

class TileFrame : public QWidget {
    Q_OBJECT

public:
    // The presenter outlives the frame.
    TileFrame(media::Presenter& presenter, QWidget* parent);
    ~TileFrame() override;

    void set_info(const ViewEntry& entry);
    void set_view(const TileView& view);
    // A native window does not follow an ancestor that moves, so whoever moves one says so.
    void schedule_window_sync() { window_sync_.start(); }

    int height_for(int width) const { return tile_->height_for(width); }
    // With the note on one line, as where the tiles would otherwise run out of room.
    int least_height_for(int width) const { return tile_->one_line_height_for(width); }
    // Where the tiles would otherwise run out of room, the note keeps to one line.
    void set_note_one_line(bool one_line);
    const QString& note() const { return entry_.note; }
    media::ViewerState state() const { return entry_.ended ? media::ViewerState::ended : view_.state; }
    bool latency_shown() const;

signals:
    void focus_requested();
    void remove_requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum Page { picture_page, ended_page, elsewhere_page };

    kit::Badge* add_badge(const QString& text, kit::Tone tone);
    QWidget* make_pages();
    bool is_ended() const { return state() == media::ViewerState::ended; }
    bool is_waiting() const;  // For a first picture, or one after a break.
    bool offers_focus() const { return view_.can_focus && !is_ended(); }
    void refresh();
    void refresh_title();
    void refresh_badges();
    void fit_badges();
    void update_overlays();
    void sync_window();

    media::Presenter& presenter_;
    ViewEntry entry_;
    TileView view_;
    std::optional<OverlayKey> drawn_;
    QTimer window_sync_;

    kit::VideoTileFrame* tile_;
    kit::Badge* live_;
    kit::Badge* reconnecting_;
    kit::Badge* ended_;
    QStackedLayout* pages_ = nullptr;
    VideoTile* video_ = nullptr;
};

}  // namespace halvorune::desktop::watch
