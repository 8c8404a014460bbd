#include "media/engine/viewer_assessor.h"

#include <chrono>

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;

constexpr auto reconnecting_after = 1s;
constexpr auto elsewhere_after = 1500ms;
// Shorter than `reconnecting_after`, so that a dead link is blamed on the right side from the first moment.
constexpr auto relay_silent_after = 800ms;

}  // namespace

ViewerStatus assess_viewer(const ViewerFacts& facts, std::int64_t now_ns) {
    if (!facts.last_frame_ns) {
        if (facts.replaced) return {.state = ViewerState::elsewhere, .detail = "replaced"};
        // Which side keeps the first picture away, for when it is long in coming.
        const bool relay_answers = facts.last_echo_ns != 0 &&
                                   std::chrono::nanoseconds(now_ns - facts.last_echo_ns) < relay_silent_after;
        return {ViewerState::connecting,
                relay_answers ? ViewerSide::broadcast : ViewerSide::viewer,
                {},
                facts.trouble};
    }
    const std::chrono::nanoseconds age(now_ns - *facts.last_frame_ns);
    const std::int64_t age_ms = age / 1ms;
    if (facts.replaced) {
        if (age >= elsewhere_after) return {ViewerState::elsewhere, ViewerSide::none, age_ms, "replaced"};
        return {ViewerState::reconnecting, ViewerSide::broadcast, age_ms, "replaced"};
    }
    if (age < reconnecting_after) return {.state = ViewerState::live};
    const bool relay_answers = std::chrono::nanoseconds(now_ns - facts.last_echo_ns) < relay_silent_after;
    return {ViewerState::reconnecting, relay_answers ? ViewerSide::broadcast : ViewerSide::viewer, age_ms,
            facts.trouble};
}

bool ends_viewing(TicketError error) {
    using enum TicketError;
    return error == not_live || error == forbidden || error == session_replaced || error == not_found;
}

}  // namespace halvorune::media
