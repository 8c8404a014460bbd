#include "base/clock.h"

namespace halvorune {

std::int64_t steady_now_ns() {
    return to_ns(std::chrono::steady_clock::now().time_since_epoch());
}

std::int64_t SystemClock::now() const {
    return steady_now_ns();
}

const Clock& system_clock() {
    static const auto* const clock = new SystemClock;
    return *clock;
}

}  // namespace halvorune
