// The presenter for window systems that we cannot draw on. It shows nothing but paces like a display, so
// that everything around it behaves as usual.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/present/presenter.h"

namespace halvorune::media {

class NullPresenter final : public Presenter {
public:
    static constexpr std::chrono::microseconds sixty_hertz{16667};

    explicit NullPresenter(std::chrono::microseconds frame_interval = sixty_hertz);
    ~NullPresenter() override;

    void attach(const NativeWindow& window, PixelSize size) override;
    void resize(PixelSize size) override;
    void detach() override;
    void stop() override;
    void present(std::shared_ptr<const Picture> picture) override;
    void set_state(PresenterState state) override;
    void set_dimmed(bool) override {}
    void set_overlays(std::vector<OverlayBitmap>) override {}
    void set_watermark(Watermark) override {}
    void set_callbacks(PresenterCallbacks callbacks) override;
    PresenterStats stats() const override;

    // Pacing ticks, with or without a picture. There are none while no window is attached.
    std::uint64_t presented() const { return presented_; }
    PixelSize last_size() const;
    NativeWindow last_window() const;
    std::thread::id thread_id() const { return thread_id_; }
    bool has_thread() const { return thread_.joinable(); }

private:
    bool has_window() const { return window_.window != 0 && !size_.empty(); }
    void run();
    void tick();

    const std::chrono::microseconds frame_interval_;
    std::atomic<std::uint64_t> presented_ = 0;

    mutable std::mutex mutex_;  // Held for the whole of a tick.
    std::condition_variable wake_;
    NativeWindow window_, last_window_;
    PixelSize size_, last_size_;
    std::shared_ptr<const Picture> waiting_;
    std::uint64_t superseded_ = 0;
    PresenterCallbacks callbacks_;
    bool stopping_ = false;

    std::thread thread_;
    const std::thread::id thread_id_;
};

}  // namespace halvorune::media
