#include "media/present/d3d11_presenter.h"

#include <mutex>
#include <string>
#include <utility>

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;

// Nobody tells us when the window is uncovered, so a still scene is painted again at this pace.
constexpr auto idle_repaint = 150ms;
constexpr auto surface_retry = 1s;

}  // namespace

D3D11Presenter::D3D11Presenter(D3D11PresenterOptions options) : options_(options) {
    open_surface();
    thread_ = std::thread([this] { run(); });
}

D3D11Presenter::~D3D11Presenter() {
    stop();
}

void D3D11Presenter::attach(const NativeWindow& window, PixelSize size) {
    if (window.kind != NativeWindow::Kind::win32 || window.window == 0) return detach();
    const Lock lock(mutex_);
    scene_.window = window;
    scene_.size = size;
    request_frame();
}

void D3D11Presenter::resize(PixelSize size) {
    const Lock lock(mutex_);
    scene_.size = size;
    request_frame();
}

void D3D11Presenter::detach() {
    Lock lock(mutex_);
    scene_.window = {};
    scene_.size = {};
    const std::uint64_t change = ++window_changes_;
    request_frame();
    wait_serving_window(lock, [this, change] { return window_changes_seen_ >= change || stopping_; });
}

void D3D11Presenter::stop() {
    {
        const Lock lock(mutex_);
        stopping_ = true;
        scene_.picture.reset();
    }
    wake_.notify_one();
    if (!thread_.joinable()) return;
    {
        Lock lock(mutex_);
        wait_serving_window(lock, [this] { return thread_ended_; });
    }
    thread_.join();
}

void D3D11Presenter::present(std::shared_ptr<const Picture> picture) {
    Lock lock(mutex_);
    if (stopping_) return;
    const bool needs_device = picture && std::holds_alternative<TextureSlice>(picture->storage);
    if (!picture || !is_drawable(*picture) || (needs_device && !device_)) {
        ++stats_.rejected;
        lock.unlock();
        return notify(&PresenterCallbacks::rejected);
    }
    if (picture_is_new_) ++stats_.superseded;
    scene_.picture.swap(picture);
    picture_is_new_ = picture_is_borrowed_ = true;
    request_frame();
    lock.unlock();  // Before the older picture is released.
}

void D3D11Presenter::set_state(PresenterState state) {
    Lock lock(mutex_);
    const bool frozen = state == PresenterState::frozen;
    if (std::exchange(scene_.frozen, frozen) != frozen) request_frame();
    if (state == PresenterState::blank && scene_.picture) {
        scene_.picture.reset();
        picture_is_new_ = picture_is_borrowed_ = false;
        request_frame();
        wait_for_frame_in_progress(lock);  // So that no callback speaks of the picture afterwards.
    }
}

void D3D11Presenter::set_dimmed(bool dimmed) {
    const Lock lock(mutex_);
    if (std::exchange(scene_.dimmed, dimmed) != dimmed) request_frame();
}

void D3D11Presenter::set_overlays(std::vector<OverlayBitmap> overlays) {
    const Lock lock(mutex_);
    scene_.overlays = std::make_shared<const std::vector<OverlayBitmap>>(std::move(overlays));
    request_frame();
}

void D3D11Presenter::set_watermark(Watermark watermark) {
    const Lock lock(mutex_);
    if (std::exchange(scene_.watermark, watermark) != watermark) request_frame();
}

void D3D11Presenter::set_callbacks(PresenterCallbacks callbacks) {
    const Lock lock(callbacks_mutex_);
    callbacks_ = std::move(callbacks);
}

PresenterStats D3D11Presenter::stats() const {
    const Lock lock(mutex_);
    return stats_;
}

std::string D3D11Presenter::adapter() const {
    const Lock lock(mutex_);
    return adapter_;
}

ID3D11Device* D3D11Presenter::device() const {
    const Lock lock(mutex_);
    return device_;
}

void D3D11Presenter::request_frame() {
    requested_ = true;
    wake_.notify_one();
}

void D3D11Presenter::wait_for_frame_in_progress(Lock& lock) {
    wait_serving_window(lock,
                        [this, before = frames_ended_] { return !rendering_ || frames_ended_ != before; });
}

// The graphics system may wait for the window's thread in the middle of a frame, and this may be that thread.
template <typename Predicate>
void D3D11Presenter::wait_serving_window(Lock& lock, Predicate done) {
    constexpr auto serving_interval = 2ms;
    while (!frame_ended_.wait_for(lock, serving_interval, done)) {
        lock.unlock();
        platform::serve_window_messages();
        lock.lock();
    }
}

template <typename Callback, typename... Arguments>
void D3D11Presenter::notify(Callback PresenterCallbacks::*callback, const Arguments&... arguments) {
    const Lock lock(callbacks_mutex_);
    if (callbacks_.*callback) (callbacks_.*callback)(arguments...);
}

void D3D11Presenter::run() {
    Lock lock(mutex_);
    while (!stopping_) {
        const bool idle = !wait_for_request(lock);
        if (idle && picture_is_borrowed_) keep_own_copy(lock);
        requested_ = false;
        const std::uint64_t changes = window_changes_;
        if (stopping_) break;
        if (scene_.has_window()) {
            render(lock);
        } else if (surface_) {
            lock.unlock();
            surface_->release_window();
            lock.lock();
        }
        window_changes_seen_ = changes;
        frame_ended_.notify_all();
    }
    lock.unlock();
    if (surface_) surface_->release_window();
    lock.lock();
    thread_ended_ = true;
    frame_ended_.notify_all();
}

bool D3D11Presenter::wait_for_request(Lock& lock) {
    const auto requested = [this] { return requested_ || stopping_; };
    if (scene_.has_window() || picture_is_borrowed_) return wake_.wait_for(lock, idle_repaint, requested);
    wake_.wait(lock, requested);
    return true;
}

// While video flows each picture releases the one before. The last one may have to be shown for long, and
// its buffer belongs in a source's or decoder's pool.
void D3D11Presenter::keep_own_copy(Lock& lock) {
    const auto borrowed = scene_.picture;
    lock.unlock();
    auto copy = copy_picture(*borrowed);
    lock.lock();
    if (scene_.picture != borrowed) return;
    if (copy) scene_.picture = std::move(copy);
    picture_is_borrowed_ = false;
}

void D3D11Presenter::render(Lock& lock) {
    Scene scene = scene_;
    const bool is_new = std::exchange(picture_is_new_, false);
    rendering_ = true;
    lock.unlock();

    const bool presented = paint(scene) && is_new;
    if (presented) {
        notify(&PresenterCallbacks::presented,
               PresentedPicture{scene.picture->sequence, scene.picture->capture_ns, steady_now_ns()});
    }
    scene = {};

    lock.lock();
    if (presented) ++stats_.presented;
    rendering_ = false;
    ++frames_ended_;
    frame_ended_.notify_all();
}

bool D3D11Presenter::paint(const Scene& scene) {
    using Outcome = platform::DrawingSurface::Outcome;
    if (!surface_) {
        if (!open_surface()) return false;
        notify(&PresenterCallbacks::device_reset);
    }
    const Outcome outcome = painter_.paint(*surface_, scene, std::chrono::nanoseconds(options_.clock->now()));
    if (outcome == Outcome::device_lost) {
        {
            const Lock lock(mutex_);
            device_ = nullptr;
        }
        // Its device stays: a decoder may have been given it a moment ago and not yet taken its reference.
        surface_->release_window();
        lost_surfaces_.push_back(std::move(surface_));
        next_surface_attempt_ = {};  // A new device at once: the old one is gone, not refused.
        notify(&PresenterCallbacks::device_lost);
    }
    return outcome == Outcome::ok;
}

namespace {

// Every presenter makes a device of its own, mostly the same as the one before: only a change is told.
void tell_device(const LogFunction& log, const std::string& adapter) {
    struct Told {
        std::mutex mutex;
        std::string adapter;
    };
    static Told& told = *new Told;  // Never destroyed: render threads may outlive the program's end.
    {
        const std::lock_guard lock(told.mutex);
        if (std::exchange(told.adapter, adapter) == adapter) return;
    }
    log("drawing on " + (adapter.empty() ? std::string("an unnamed adapter") : adapter));
}

}  // namespace

bool D3D11Presenter::open_surface() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_surface_attempt_) return false;
    next_surface_attempt_ = now + surface_retry;
    auto surface = platform::DrawingSurface::create();
    if (!surface) return false;
    surface_ = *std::move(surface);
    if (options_.log) tell_device(options_.log, surface_->adapter());
    const Lock lock(mutex_);
    adapter_ = surface_->adapter();
    device_ = surface_->device();
    return true;
}

}  // namespace halvorune::media
