#include "media/capture/paced/pacer.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <stdexcept>
#include <thread>

#include "base/clock.h"

namespace halvorune::media::capture {
namespace {

using namespace std::chrono_literals;

// A sleep can overshoot by about a millisecond, so it ends that much early and the rest is spent yielding.
constexpr std::int64_t wake_early_ns = to_ns(1ms);
constexpr std::int64_t shortest_sleep_ns = to_ns(2ms);

void check_rate(int num, int den) {
    if (!usable_rate(num, den)) {
        throw std::invalid_argument("capture: a frame rate must be between 1/1000000 and 1000000");
    }
}

}  // namespace

std::int64_t frame_time(std::int64_t start, std::uint64_t slot, int num, int den) {
    check_rate(num, den);
    return start + av_rescale_rnd(static_cast<std::int64_t>(slot), den * to_ns(1s), num, AV_ROUND_DOWN);
}

std::uint64_t frames_elapsed(std::int64_t start, std::int64_t now, int num, int den) {
    check_rate(num, den);
    if (now <= start) return 0;
    const auto slot =
        static_cast<std::uint64_t>(av_rescale_rnd(now - start, num, den * to_ns(1s), AV_ROUND_DOWN));
    // Slot times are rounded down, so the next one may have come already.
    return frame_time(start, slot + 1, num, den) <= now ? slot + 1 : slot;
}

bool Pacer::sleep_until(std::int64_t deadline_ns) {
    while (!stopped_) {
        const std::int64_t left = deadline_ns - steady_now_ns();
        if (left <= 0) return true;
        if (left <= shortest_sleep_ns) {
            std::this_thread::yield();
        } else {
            wait_.wait_until(steady_time(deadline_ns - wake_early_ns));
        }
    }
    return false;
}

void Pacer::request_stop() {
    stopped_ = true;
    wait_.cut_short();
}

void Pacer::reset() {
    wait_.reset();
    stopped_ = false;
}

}  // namespace halvorune::media::capture
