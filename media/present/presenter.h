// Draws pictures into a window on a thread of its own. Every operation may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ID3D11Device;

namespace halvorune::media {

class PresenterLease;
struct Picture;

struct NativeWindow {
    enum class Kind : std::uint8_t { none = 0, win32 = 2 };

    Kind kind = Kind::win32;  // The window system's own handle: what QWidget::winId gives.
    void* display = nullptr;
    std::uint64_t window = 0;  // 0: no window.
    double scale = 1.0;        // Device pixels per logical pixel.

    bool operator==(const NativeWindow&) const = default;
};

struct PixelSize {
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelSize&) const = default;
};

struct OverlayBitmap {
    enum class Anchor : std::uint8_t {
        top_left,
        top,
        top_right,
        left,
        centre,
        right,
        bottom_left,
        bottom,
        bottom_right,
    };

    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // R, G, B, A, premultiplied.
    int width = 0;
    int height = 0;
    int stride = 0;  // Bytes a row.
    Anchor anchor = Anchor::top_left;
    int x = 0;  // Device pixels inwards from the anchored edges; from the centre, right and down.
    int y = 0;
};

struct Watermark {
    std::uint32_t code = 0;  // Eight digits; 0 draws nothing.
    float opacity = 0;

    bool operator==(const Watermark&) const = default;
};

enum class PresenterState : std::uint8_t {
    blank,   // No picture: the last one is let go.
    live,    // The newest picture.
    frozen,  // The last picture, dimmed.
};

struct PresentedPicture {
    std::uint64_t sequence = 0;
    std::uint64_t capture_ns = 0;
    std::int64_t presented_ns = 0;
};

// Called on the presenter's thread, or on that of `present`. They must not call the presenter.
struct PresenterCallbacks {
    std::function<void(const PresentedPicture&)> presented;  // New pictures only, never redraws.
    std::function<void()> rejected;                          // A picture that cannot be drawn here.
    std::function<void()> device_lost;
    std::function<void()> device_reset;
};

struct PresenterStats {
    std::uint64_t presented = 0;
    std::uint64_t superseded = 0;  // Pictures that a newer one overtook before they were drawn.
    std::uint64_t rejected = 0;
};

class Presenter {
public:
    virtual ~Presenter() = default;

    virtual void attach(const NativeWindow& window, PixelSize size) = 0;
    virtual void resize(PixelSize size) = 0;
    // Returns only when the window is no longer used, so that it may be destroyed.
    virtual void detach() = 0;
    // Ends the presenter's thread; nothing is presented afterwards.
    virtual void stop() = 0;

    // Returns at once. The newest picture wins.
    virtual void present(std::shared_ptr<const Picture> picture) = 0;
    virtual void set_state(PresenterState state) = 0;
    // Darkens everything that the window shows, as a dialog's backdrop does to the widgets around it.
    virtual void set_dimmed(bool dimmed) = 0;
    virtual void set_overlays(std::vector<OverlayBitmap> overlays) = 0;
    virtual void set_watermark(Watermark watermark) = 0;
    // Returns only when none of the earlier callbacks is running.
    virtual void set_callbacks(PresenterCallbacks callbacks) = 0;

    virtual PresenterStats stats() const = 0;
    // The graphics adapter that the presenter draws with.
    virtual std::string adapter() const { return {}; }
    // The device whose textures the presenter can draw, or null when it takes only pictures in memory.
    virtual ID3D11Device* device() const { return nullptr; }

private:
    friend class PresenterLease;

    std::mutex lease_mutex_;
    const PresenterLease* lease_ = nullptr;
};

}  // namespace halvorune::media
