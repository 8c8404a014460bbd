// The surface on Windows: a Direct3D 11 canvas that draws into the back buffer of a flip-model swap chain on
// the window. The swap chain follows the window: resized in place, made anew for another window, let go on
// release and destroyed there and then, so that the window can take another (Qt hides and shows a tile's
// window on a minimise or a change of page). A removed or reset device ends the surface; the presenter then
// makes a new one.
#include "platform/drawing_surface.h"

#include <dxgi1_2.h>

#include <atomic>

#include "platform/windows/d3d11_canvas.h"

namespace halvorune::platform {
namespace {

constexpr int longest_side = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
constexpr UINT buffer_count = 2;

std::atomic<bool> device_loss_wanted{false};

bool is_device_loss(HRESULT result) {
    return result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET ||
           result == DXGI_ERROR_DEVICE_HUNG || result == DXGI_ERROR_DRIVER_INTERNAL_ERROR;
}

class D3D11Surface final : public DrawingSurface {
public:
    explicit D3D11Surface(std::unique_ptr<D3D11Canvas> canvas) : canvas_(std::move(canvas)) {}
    ~D3D11Surface() override { release_window(); }

    std::string adapter() const override { return canvas_->adapter(); }
    ID3D11Device* device() const override { return canvas_->device(); }

    Outcome begin_frame(std::uint64_t window, int width, int height) override {
        if (width <= 0 || height <= 0 || width > longest_side || height > longest_side)
            return Outcome::no_window;
        const auto hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
        if (!IsWindow(hwnd)) {
            release_window();
            return Outcome::no_window;
        }
        if (hwnd != window_) {
            release_window();
            if (const Outcome made = make_swap_chain(hwnd, width, height); made != Outcome::ok) return made;
        } else if (width != width_ || height != height_) {
            canvas_->set_target(nullptr, 0, 0);
            const auto held = canvas_->lock();
            const HRESULT resized = swap_chain_->ResizeBuffers(
                0, static_cast<UINT>(width), static_cast<UINT>(height), DXGI_FORMAT_UNKNOWN, 0);
            if (FAILED(resized)) return failure(resized);
        }
        width_ = width;
        height_ = height;

        ComPtr<ID3D11Texture2D> back_buffer;
        {
            const auto held = canvas_->lock();
            const HRESULT got = swap_chain_->GetBuffer(0, __uuidof(ID3D11Texture2D),
                                                       reinterpret_cast<void**>(back_buffer.put()));
            if (FAILED(got)) return failure(got);
        }
        canvas_->set_target(back_buffer.get(), width, height);
        return Outcome::ok;
    }

    void clear(Rect area) override { canvas_->clear(area); }
    void draw_video(const VideoImage& video, Rect area) override { canvas_->draw_video(video, area); }
    void dim(Rect area, float brightness) override { canvas_->dim(area, brightness); }
    void draw_image(const RgbaImage& image, int x, int y) override { canvas_->draw_image(image, x, y); }

    Outcome present() override {
        if (device_loss_wanted.exchange(false)) return Outcome::device_lost;
        HRESULT presented = S_OK;
        {
            const auto held = canvas_->lock();
            presented = swap_chain_->Present(1, 0);
        }
        canvas_->set_target(nullptr, 0, 0);  // A flip model's back buffer is another one after each present.
        if (presented == DXGI_STATUS_OCCLUDED) return Outcome::ok;
        return SUCCEEDED(presented) ? Outcome::ok : failure(presented);
    }

    void release_window() override {
        canvas_->set_target(nullptr, 0, 0);
        if (swap_chain_) {
            {
                const auto held = canvas_->lock();
                swap_chain_.reset();
            }
            canvas_->destroy_released();
        }
        window_ = nullptr;
        width_ = height_ = 0;
    }

private:
    Outcome make_swap_chain(HWND window, int width, int height) {
        const auto dxgi = ComPtr<IDXGIDevice>::query(*canvas_->device(), __uuidof(IDXGIDevice));
        ComPtr<IDXGIAdapter> adapter;
        ComPtr<IDXGIFactory2> factory;
        if (!dxgi || FAILED(dxgi->GetAdapter(adapter.put())) ||
            FAILED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(factory.put()))))
            return Outcome::device_lost;

        const DXGI_SWAP_CHAIN_DESC1 description{.Width = static_cast<UINT>(width),
                                                .Height = static_cast<UINT>(height),
                                                .Format = DXGI_FORMAT_B8G8R8A8_UNORM,
                                                .Stereo = FALSE,
                                                .SampleDesc = {1, 0},
                                                .BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                                .BufferCount = buffer_count,
                                                .Scaling = DXGI_SCALING_STRETCH,
                                                .SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD,
                                                .AlphaMode = DXGI_ALPHA_MODE_IGNORE,
                                                .Flags = 0};
        const auto held = canvas_->lock();
        const HRESULT made = factory->CreateSwapChainForHwnd(canvas_->device(), window, &description, nullptr,
                                                             nullptr, swap_chain_.put());
        if (FAILED(made)) return failure(made);
        // The window belongs to the program: no full screen on Alt+Enter behind its back.
        factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER | DXGI_MWA_NO_WINDOW_CHANGES);
        window_ = window;
        return Outcome::ok;
    }

    Outcome failure(HRESULT result) {
        if (is_device_loss(result) || canvas_->removed_reason() != S_OK) return Outcome::device_lost;
        release_window();
        return Outcome::no_window;
    }

    const std::unique_ptr<D3D11Canvas> canvas_;
    ComPtr<IDXGISwapChain1> swap_chain_;
    HWND window_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace

// Only messages sent from other threads are delivered; the owner's queue is left as it is.
void serve_window_messages() {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

void simulate_device_loss() {
    device_loss_wanted = true;
}

Result<std::unique_ptr<DrawingSurface>, std::string> DrawingSurface::create() {
    auto canvas = D3D11Canvas::create();
    if (!canvas) return Failure{std::move(canvas).error()};
    return std::unique_ptr<DrawingSurface>(std::make_unique<D3D11Surface>(*std::move(canvas)));
}

}  // namespace halvorune::platform
