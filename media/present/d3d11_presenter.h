// The presenter that really draws, through the platform's drawing surface. Callers only change the scene;
// the render thread paints whatever it holds when the thread gets to it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/log_function.h"
#include "media/present/presenter.h"
#include "media/present/scene.h"

namespace halvorune::media {

struct D3D11PresenterOptions {
    const Clock* clock = &system_clock();  // Moves the watermark.
    LogFunction log;                       // Told which device draws, when that changes; may be empty.
};

class D3D11Presenter final : public Presenter {
public:
    // Does not fail: without a surface the render thread keeps trying to get one.
    explicit D3D11Presenter(D3D11PresenterOptions options = {});
    ~D3D11Presenter() override;

    void attach(const NativeWindow& window, PixelSize size) override;
    void resize(PixelSize size) override;
    void detach() override;
    void stop() override;
    void present(std::shared_ptr<const Picture> picture) override;
    void set_state(PresenterState state) override;
    void set_dimmed(bool dimmed) override;
    void set_overlays(std::vector<OverlayBitmap> overlays) override;
    void set_watermark(Watermark watermark) override;
    void set_callbacks(PresenterCallbacks callbacks) override;
    PresenterStats stats() const override;
    std::string adapter() const override;
    ID3D11Device* device() const override;

private:
    using Lock = std::unique_lock<std::mutex>;

    void request_frame();
    void wait_for_frame_in_progress(Lock& lock);
    template <typename Predicate>
    void wait_serving_window(Lock& lock, Predicate done);
    template <typename Callback, typename... Arguments>
    void notify(Callback PresenterCallbacks::*callback, const Arguments&... arguments);

    void run();
    bool wait_for_request(Lock& lock);
    void keep_own_copy(Lock& lock);
    void render(Lock& lock);
    bool paint(const Scene& scene);
    bool open_surface();

    const D3D11PresenterOptions options_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable frame_ended_;
    Scene scene_;
    bool requested_ = false;
    bool picture_is_new_ = false;
    bool picture_is_borrowed_ = false;
    bool rendering_ = false;
    std::uint64_t frames_ended_ = 0;
    bool stopping_ = false;
    bool thread_ended_ = false;
    PresenterStats stats_;
    std::string adapter_;
    ID3D11Device* device_ = nullptr;         // The surface's, while it has one.
    std::uint64_t window_changes_ = 0;       // Detaches asked for,
    std::uint64_t window_changes_seen_ = 0;  // and those that the render thread has carried out.

    std::mutex callbacks_mutex_;
    PresenterCallbacks callbacks_;

    // The render thread's own.
    std::unique_ptr<platform::DrawingSurface> surface_;
    std::vector<std::unique_ptr<platform::DrawingSurface>> lost_surfaces_;  // Few: a loss is rare.
    std::chrono::steady_clock::time_point next_surface_attempt_;
    ScenePainter painter_;

    std::thread thread_;
};

}  // namespace halvorune::media
