#include "desktop/kit/video/video_tile.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPlatformSurfaceEvent>

#include <algorithm>
#include <utility>
#include <vector>

namespace halvorune::desktop {

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
constexpr QEvent::Type pixel_ratio_change = QEvent::DevicePixelRatioChange;
#else
constexpr QEvent::Type pixel_ratio_change = QEvent::ScreenChangeInternal;
#endif

bool is_wayland_platform() {
    return QGuiApplication::platformName().startsWith("wayland");
}

constexpr const char* dimmers = "halvorune_video_dimmers";

bool is_dimmed(const QWidget* window) {
    return window->property(dimmers).toInt() > 0;
}

// Every tile that exists; the UI thread's alone. Kept apart from the widget tree, which may be half torn
// down when a window's last dialog goes with it.
std::vector<VideoTile*>& all_tiles() {
    static auto* tiles = new std::vector<VideoTile*>;
    return *tiles;
}

}  // namespace

media::PixelSize device_pixel_size(const QWidget* widget) {
    const QSize size = widget->size() * widget->devicePixelRatio();
    return {size.width(), size.height()};
}

void dim_video_in(QWidget* window, bool dimmed) {
    if (!window) return;
    const int before = window->property(dimmers).toInt();
    window->setProperty(dimmers, std::max(before + (dimmed ? 1 : -1), 0));
    for (VideoTile* tile : all_tiles()) {
        if (tile->window() == window) tile->follow_dimming();
    }
}

VideoTile::VideoTile(media::Presenter& presenter, QWidget* parent)
    : QWidget(parent), presenter_(presenter), wayland_(is_wayland_platform()) {
    // Or the widgets beside the tile's ancestors would get windows too, and a dialog's scrim, being one of
    // them, would hide the picture.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    if (!wayland_) setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(160, 90);
    if (wayland_) setUpdatesEnabled(false);
    all_tiles().push_back(this);
}

VideoTile::~VideoTile() {
    std::erase(all_tiles(), this);
    detach_presenter();
}

// Without an engine Qt keeps out of the presenter's window.
QPaintEngine* VideoTile::paintEngine() const {
    return wayland_ ? QWidget::paintEngine() : nullptr;
}

bool VideoTile::event(QEvent* event) {
    // The id also changes, to none, while the window is being destroyed; attaching would revive it.
    const bool new_window = event->type() == QEvent::WinIdChange && isVisible() && internalWinId() != 0;
    if (new_window || (event->type() == pixel_ratio_change && is_attached())) attach_presenter();
    return QWidget::event(event);
}

bool VideoTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched != watched_) return false;
    if (event->type() == QEvent::Expose && wayland_) setUpdatesEnabled(watched_->isExposed());
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        detach_presenter();
    return false;
}

void VideoTile::paintEvent(QPaintEvent*) {
    if (wayland_) QPainter(this).fillRect(rect(), Qt::black);
}

void VideoTile::resizeEvent(QResizeEvent*) {
    if (!is_attached()) return;
    const media::PixelSize size = device_pixel_size(this);
    if (std::exchange(size_, size) != size) presenter_.resize(size);
}

void VideoTile::showEvent(QShowEvent*) {
    attach_presenter();
}

void VideoTile::hideEvent(QHideEvent*) {
    detach_presenter();
    if (wayland_) setUpdatesEnabled(false);
}

void VideoTile::attach_presenter() {
    const media::NativeWindow window{.window = winId(), .scale = devicePixelRatio()};
    if (windowHandle() != watched_) {
        if (watched_) watched_->removeEventFilter(this);
        watched_ = windowHandle();
        if (watched_) watched_->installEventFilter(this);
    }
    const media::PixelSize size = device_pixel_size(this);
    if (window == window_ && size == size_) return;
    window_ = window;
    size_ = size;
    presenter_.attach(window, size);
    follow_dimming();
}

void VideoTile::detach_presenter() {
    if (!is_attached()) return;
    presenter_.detach();
    window_ = {};
    size_ = {};
    follow_dimming();
}

// A detached presenter is left undimmed, for whichever tile takes it next.
void VideoTile::follow_dimming() {
    const bool dimmed = is_attached() && is_dimmed(window());
    if (std::exchange(dimmed_, dimmed) != dimmed) presenter_.set_dimmed(dimmed);
}

}  // namespace halvorune::desktop
