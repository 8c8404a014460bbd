// Keeps demands for a key frame 500 ms apart, because each one costs the stream a burst. A demand inside the
// quiet time waits for its end, merged with any others. It owns no clock or lock.
#pragma once

#include <cstdint>
#include <limits>

#include "base/clock.h"
#include "media/transport/wire/time_arithmetic.h"

namespace halvorune::media {

class KeyFrameThrottle {
public:
    void request() { pending_ = true; }

    // Does not wait for the quiet time to end.
    void request_urgently() {
        pending_ = true;
        quiet_until_ = long_ago;
    }

    // Whether a demand goes out now.
    bool take(std::int64_t now) {
        if (now < next_due()) return false;
        pending_ = false;
        quiet_until_ = now + quiet_time_ns;
        return true;
    }

    std::int64_t next_due() const { return pending_ ? quiet_until_ : never; }
    std::int64_t quiet_until() const { return quiet_until_; }

    // Whether a key frame is about to be sent, or has just been.
    bool is_busy(std::int64_t now) const { return pending_ || now < quiet_until_; }

private:
    static constexpr std::int64_t quiet_time_ns = to_ns(std::chrono::milliseconds(500));
    static constexpr std::int64_t long_ago = std::numeric_limits<std::int64_t>::min();

    bool pending_ = false;
    std::int64_t quiet_until_ = long_ago;
};

}  // namespace halvorune::media
