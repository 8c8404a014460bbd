// When each frame of a steady rate is due, and how a delivery thread waits for that.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/timer.h"

namespace halvorune::media::capture {

// The largest numerator or denominator of a frame rate.
inline constexpr int largest_rate_term = 1'000'000;

constexpr bool usable_rate(int num, int den) {
    return num >= 1 && num <= largest_rate_term && den >= 1 && den <= largest_rate_term;
}

// Both count exactly from one start, so a schedule never drifts. Times are steady-clock nanoseconds. They
// throw std::invalid_argument unless the rate is usable.
std::int64_t frame_time(std::int64_t start, std::uint64_t slot, int num, int den);
// The last slot whose time has come.
std::uint64_t frames_elapsed(std::int64_t start, std::int64_t now, int num, int den);

// One thread sleeps; any thread may stop it.
class Pacer {
public:
    // False when stopped first.
    bool sleep_until(std::int64_t deadline_ns);

    void request_stop();
    void reset();
    bool stopped() const { return stopped_; }

private:
    std::atomic<bool> stopped_ = false;
    platform::PreciseWait wait_;  // A plain wait would end up to a period of the system's timer late.
};

}  // namespace halvorune::media::capture
