// Work that would hold the window up if it were done in one go, done a slice at a time from the event loop,
// as long lists build their widgets. UI thread only.
#pragma once

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>

namespace halvorune::desktop {

class Slices {
public:
    // A slice ends when it has taken `time`, so that the window answers between slices, or when it has done
    // `most` steps, so that the first of them show soon also on a fast machine. The clock is read after
    // each batch of `batch` steps.
    struct Limits {
        std::chrono::milliseconds time{30};
        std::size_t most = 200;
        std::size_t batch = 20;
    };
    // Does at most that many steps, and tells how many are left.
    using Batch = std::function<std::size_t(std::size_t most)>;

    // `after` runs at the end of each slice.
    Slices(Limits limits, Batch batch, std::function<void()> after = {});

    // The first slice now, the rest later, until none is left or `stop`.
    void start();
    void stop() { timer_.stop(); }
    bool is_running() const { return timer_.isActive(); }

private:
    void run_slice();

    Limits limits_;
    Batch batch_;
    std::function<void()> after_;
    QTimer timer_;
};

}  // namespace halvorune::desktop
