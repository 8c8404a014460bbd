// Delays for timers: the doubling wait between retries, and a safe way to start a timer with any delay.
#pragma once

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace halvorune::desktop {

class Backoff {
public:
    Backoff(std::chrono::milliseconds first, std::chrono::milliseconds most) : first_(first), most_(most) {}

    // The wait before the coming retry. Each is twice the one before, up to the most.
    std::chrono::milliseconds next() { return std::exchange(delay_, std::min(2 * delay_, most_)); }
    std::chrono::milliseconds upcoming() const { return delay_; }
    void reset() { delay_ = first_; }

private:
    std::chrono::milliseconds first_;
    std::chrono::milliseconds most_;
    std::chrono::milliseconds delay_ = first_;
};

// A QTimer counts in 32 bits, so a delay of more than 24 days would wrap; it is shortened instead.
inline void start_timer(QTimer& timer, std::chrono::milliseconds delay) {
    constexpr std::chrono::milliseconds longest(std::numeric_limits<int>::max());
    timer.start(std::clamp(delay, std::chrono::milliseconds::zero(), longest));
}

// Makes `timer` fire once for each start, never early, and call `slot`.
template <typename Receiver, typename Slot>
void connect_single_shot(QTimer& timer, Receiver* receiver, Slot slot) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, receiver, std::move(slot));
}

}  // namespace halvorune::desktop
