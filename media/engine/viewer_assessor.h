// The rules that make a joined viewer's status out of what is known at one moment. No clock, no thread.
#pragma once

#include "media/engine/viewer_engine.h"

namespace halvorune::media {

// Times are nanoseconds of one clock.
struct ViewerFacts {
    std::optional<std::int64_t> last_frame_ns;  // Nothing until the stream has given a picture.
    std::int64_t last_echo_ns = 0;              // When the relay last answered.
    bool replaced = false;                      // The relay's latest verdict.
    std::string trouble;                        // What stands in the way, as far as is known.
};

ViewerStatus assess_viewer(const ViewerFacts& facts, std::int64_t now_ns);

// After these the viewer has no business with the stream any more.
bool ends_viewing(TicketError error);

}  // namespace halvorune::media
