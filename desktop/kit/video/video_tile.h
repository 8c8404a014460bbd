// The widget that video is shown in: a native child window, into which a presenter draws from a thread of
// its own. The tile tells it where and how large, and stops it before the window goes. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "media/present/presenter.h"

namespace halvorune::desktop {

media::PixelSize device_pixel_size(const QWidget* widget);

// While a dialog's backdrop lies over `window`, the video of its tiles is drawn dimmed as well: Qt cannot
// paint over a native window. Calls nest; each `true` is ended by one `false`.
void dim_video_in(QWidget* window, bool dimmed);

class VideoTile : public QWidget {
    Q_OBJECT

public:
    // The presenter must outlive the tile.
    explicit VideoTile(media::Presenter& presenter, QWidget* parent = nullptr);
    ~VideoTile() override;

    // What the presenter was last given; its handle is 0 while the tile is detached.
    const media::NativeWindow& native_window() const { return window_; }

    QPaintEngine* paintEngine() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend void dim_video_in(QWidget* window, bool dimmed);

    bool is_attached() const { return window_.window != 0; }
    void attach_presenter();
    void detach_presenter();
    void follow_dimming();

    media::Presenter& presenter_;
    const bool wayland_;  // There Qt must paint the window, or it is never mapped.
    QPointer<QWindow> watched_;
    media::NativeWindow window_;
    media::PixelSize size_;
    bool dimmed_ = false;  // What the presenter was last told.
};

}  // namespace halvorune::desktop
