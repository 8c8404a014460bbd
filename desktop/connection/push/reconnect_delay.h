// How long the push connection waits before it tries again: twice as long after each attempt, up to a
// most, and back to the first step only after a connection that proved itself. One that the service
// answered once and then ended at once, or ended for a fault of the protocol, a size bound or a refused
// token, proves nothing: else a server that does so on every connection would be called twice a second, and
// each connection costs a token renewal and a reload of what the screens show. Told the time; owns no
// timer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace halvorune::desktop::api {

class ReconnectDelay {
public:
    // A connection proves itself by lasting `proving_time` from its first answer.
    ReconnectDelay(std::chrono::milliseconds first, std::chrono::milliseconds most,
                   std::chrono::milliseconds proving_time);

    // Starts again at the first step, as when the connection is started anew.
    void reset();
    // The service has answered on the connection, at `now_ns` of a monotonic clock.
    void on_answered(std::int64_t now_ns);
    // The connection or the attempt has ended, with the code of its close frame (or 1006 when it had none).
    // Gives the wait before the next attempt, before its jitter.
    std::chrono::milliseconds on_ended(std::int64_t now_ns, int close_code);

private:
    std::chrono::milliseconds first_;
    std::chrono::milliseconds most_;
    std::chrono::milliseconds proving_time_;
    std::chrono::milliseconds delay_ = first_;
    std::optional<std::int64_t> answered_at_;
};

}  // namespace halvorune::desktop::api
