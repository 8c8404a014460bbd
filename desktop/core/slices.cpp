#include "desktop/core/slices.h"

#include <algorithm>

#include "desktop/core/timing.h"

namespace halvorune::desktop {

Slices::Slices(Limits limits, Batch batch, std::function<void()> after)
    : limits_(limits), batch_(std::move(batch)), after_(std::move(after)) {
    connect_single_shot(timer_, &timer_, [this] { run_slice(); });
}

void Slices::start() {
    timer_.stop();
    run_slice();
}

void Slices::run_slice() {
    const auto start = std::chrono::steady_clock::now();
    std::size_t left = 1;
    for (std::size_t done = 0;
         left > 0 && done < limits_.most && std::chrono::steady_clock::now() - start < limits_.time;) {
        const std::size_t batch = std::min(limits_.batch, limits_.most - done);
        left = batch_(batch);
        done += batch;
    }
    if (after_) after_();
    if (left > 0) timer_.start(0);
}

}  // namespace halvorune::desktop
