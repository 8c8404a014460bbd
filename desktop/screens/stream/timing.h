// The stream screen's periods and delays.
#pragma once

#include <chrono>

namespace halvorune::desktop::stream {

struct Timing {
    std::chrono::milliseconds status_period{250};
    std::chrono::milliseconds reload_delay{100};  // After the last of a burst of push events.
    std::chrono::milliseconds retry_first{1000};  // The autopilot's; it doubles up to the longest.
    std::chrono::milliseconds retry_longest{15000};
    std::chrono::milliseconds hand_over_patience{5000};  // Until a preview that won't close is mentioned.
};

}  // namespace halvorune::desktop::stream
