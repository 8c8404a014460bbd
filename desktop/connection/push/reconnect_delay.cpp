#include "desktop/connection/push/reconnect_delay.h"

#include <algorithm>
#include <array>
#include <utility>

namespace halvorune::desktop::api {
namespace {

// The codes of an end that one side chose because the other broke a rule: the protocol's (1002, 1007,
// 1010), a kind or size that it will not take (1003, 1009), its policy (1008), and the service's refusal of
// the token (4401). Such a server would break it again on the next connection.
bool ends_for_a_fault(int close_code) {
    constexpr std::array codes{1002, 1003, 1007, 1008, 1009, 1010, 4401};
    return std::ranges::find(codes, close_code) != codes.end();
}

}  // namespace

ReconnectDelay::ReconnectDelay(std::chrono::milliseconds first, std::chrono::milliseconds most,
                               std::chrono::milliseconds proving_time)
    : first_(first), most_(most), proving_time_(proving_time) {}

void ReconnectDelay::reset() {
    delay_ = first_;
    answered_at_.reset();
}

void ReconnectDelay::on_answered(std::int64_t now_ns) {
    if (!answered_at_) answered_at_ = now_ns;
}

std::chrono::milliseconds ReconnectDelay::on_ended(std::int64_t now_ns, int close_code) {
    const std::optional<std::int64_t> answered_at = std::exchange(answered_at_, std::nullopt);
    if (answered_at && std::chrono::nanoseconds(now_ns - *answered_at) >= proving_time_ &&
        !ends_for_a_fault(close_code)) {
        delay_ = first_;
    }
    return std::exchange(delay_, std::min(2 * delay_, most_));
}

}  // namespace halvorune::desktop::api
