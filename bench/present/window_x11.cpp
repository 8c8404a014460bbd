#include "bench/present/window.h"
#include "tests/support/x_window.h"

namespace halvorune::bench {
namespace {

class X11Window final : public BenchWindow {
public:
    explicit X11Window(media::PixelSize size) : window_(size) {}
    media::NativeWindow native() const override { return window_.native(); }
    void serve() override {}

private:
    test::XWindow window_;
};

}  // namespace

std::unique_ptr<BenchWindow> make_bench_window(media::PixelSize size) {
    return std::make_unique<X11Window>(size);
}

}  // namespace halvorune::bench
