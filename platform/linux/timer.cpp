#include "platform/timer.h"

#include <condition_variable>
#include <mutex>

namespace halvorune::platform {

// Waits here end within a small fraction of a millisecond already.
void use_fine_timer() {}

// Nothing throttles a hidden program here.
FullPaceHold::FullPaceHold() = default;
FullPaceHold::~FullPaceHold() = default;

struct PreciseWait::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool cut = false;
};

PreciseWait::PreciseWait() : state_(std::make_unique<State>()) {}

PreciseWait::~PreciseWait() = default;

bool PreciseWait::wait_until(std::chrono::steady_clock::time_point due) {
    std::unique_lock lock(state_->mutex);
    return !state_->changed.wait_until(lock, due, [this] { return state_->cut; });
}

void PreciseWait::cut_short() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->cut = true;
    }
    state_->changed.notify_all();
}

void PreciseWait::reset() {
    const std::lock_guard lock(state_->mutex);
    state_->cut = false;
}

}  // namespace halvorune::platform
