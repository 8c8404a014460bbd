#include <windows.h>

#include "bench/present/window.h"

namespace halvorune::bench {
namespace {

class Win32Window final : public BenchWindow {
public:
    explicit Win32Window(media::PixelSize size) {
        const WNDCLASSW type{.lpfnWndProc = DefWindowProcW,
                             .hInstance = GetModuleHandleW(nullptr),
                             .lpszClassName = L"bench video"};
        RegisterClassW(&type);
        RECT frame{0, 0, size.width, size.height};
        AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
        window_ = CreateWindowExW(0, type.lpszClassName, L"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  type.hInstance, nullptr);
    }
    ~Win32Window() override { DestroyWindow(window_); }
    media::NativeWindow native() const override {
        return {.window = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window_))};
    }
    void serve() override {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }

private:
    HWND window_ = nullptr;
};

}  // namespace

std::unique_ptr<BenchWindow> make_bench_window(media::PixelSize size) {
    return std::make_unique<Win32Window>(size);
}

}  // namespace halvorune::bench
