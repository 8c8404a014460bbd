// Estimates how far the relay's clock is from ours, from the echoes of clock probes. Not thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "media/transport/wire/messages.h"

namespace halvorune::media {

struct ClockSample {
    std::int64_t at = 0;
    std::int64_t rtt = 0;     // Without the time that the relay held the probe.
    std::int64_t offset = 0;  // The relay's clock minus ours.
};

class ClockSync {
public:
    // False for an echo whose times are impossible.
    bool add(const ClockProbe& echo, std::int64_t now);

    // The shortest round trip of the last 10 s of echoes, which queuing has distorted least.
    std::optional<ClockSample> best() const;

private:
    std::deque<ClockSample> samples_;
};

}  // namespace halvorune::media
