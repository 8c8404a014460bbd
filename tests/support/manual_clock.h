// A clock that moves only when the test says so. Callable from any thread.
#pragma once

#include <atomic>

#include "base/clock.h"

namespace halvorune::test {

class ManualClock final : public Clock {
public:
    std::int64_t now() const override { return now_ns_; }
    void advance(std::chrono::nanoseconds step) { now_ns_ += to_ns(step); }

private:
    std::atomic<std::int64_t> now_ns_ = 0;
};

}  // namespace halvorune::test
