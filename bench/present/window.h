// A bare window of the platform's own, to draw into.
#pragma once

#include <memory>

#include "media/present/presenter.h"

namespace halvorune::bench {

class BenchWindow {
public:
    virtual ~BenchWindow() = default;
    virtual media::NativeWindow native() const = 0;
    // Lets the window system through, between frames.
    virtual void serve() = 0;
};

std::unique_ptr<BenchWindow> make_bench_window(media::PixelSize size);

}  // namespace halvorune::bench
