#include "media/transport/path/clock_sync.h"

#include "base/clock.h"
#include "media/transport/wire/time_arithmetic.h"

namespace halvorune::media {
namespace {

constexpr std::int64_t window_ns = to_ns(std::chrono::seconds(10));

// In halves, so that the sum cannot overflow.
std::int64_t mean(std::int64_t x, std::int64_t y) {
    return x / 2 + y / 2 + (x % 2 + y % 2) / 2;
}

}  // namespace

bool ClockSync::add(const ClockProbe& echo, std::int64_t now) {
    // The offset plus the way there, and the offset minus the way back.
    const auto there = checked_subtract(echo.t2, echo.t1);
    const auto back = checked_subtract(echo.t3, now);
    if (!there || !back) return false;
    const auto rtt = checked_subtract(*there, *back);
    if (!rtt || *rtt < 0) return false;

    samples_.push_back({.at = now, .rtt = *rtt, .offset = mean(*back, *there)});
    while (now - samples_.front().at > window_ns) samples_.pop_front();
    return true;
}

std::optional<ClockSample> ClockSync::best() const {
    if (samples_.empty()) return std::nullopt;
    return *std::ranges::min_element(samples_, {}, &ClockSample::rtt);
}

}  // namespace halvorune::media
