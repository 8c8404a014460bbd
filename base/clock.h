// Monotonic time in nanoseconds. Any thread may read a clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace halvorune {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t now() const = 0;
};

class SystemClock final : public Clock {
public:
    std::int64_t now() const override;
};

// The process-wide instance. It is never destroyed, because detached threads may read it during exit.
const Clock& system_clock();

// The steady clock, which stamps every frame and datagram.
std::int64_t steady_now_ns();

constexpr std::int64_t to_ns(std::chrono::nanoseconds duration) {
    return duration.count();
}

constexpr std::chrono::steady_clock::time_point steady_time(std::int64_t ns) {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

}  // namespace halvorune
