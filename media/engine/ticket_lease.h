// Keeps an engine supplied with tickets for one stream. The provider renews a good ticket and retries what
// can be retried by itself; the lease asks again, with a growing delay, when the provider has given up or a
// ticket has proved useless. It lives on the engine's worker.
#pragma once

#include <optional>

#include "base/clock.h"
#include "media/engine/ticket_provider.h"
#include "media/engine/worker.h"
#include "media/transport/admission_event.h"

namespace halvorune::media {

// The provider tries again by itself after these.
bool is_retryable(TicketError error);

class TicketLease {
public:
    // Hears every result, good or bad, and may destroy the lease.
    using Listener = std::function<void(const TicketResult&)>;

    TicketLease(TicketProvider& provider, StreamRef stream, const Worker& worker, const Clock& clock,
                Listener listener);

    // The ticket just heard has failed the engine's own check.
    void reject();
    // The relay's answer to the newest ticket.
    void on_verdict(VerdictCode code);
    void tick();

private:
    TicketProvider::Callback make_callback();
    void on_result(const TicketResult& result);
    void want_new_ticket();
    void fetch();

    TicketProvider& provider_;
    const StreamRef stream_;
    const Clock& clock_;
    const Listener listener_;
    Worker::Scope scope_;
    Subscription updates_;

    std::optional<std::uint32_t> stream_id_;  // Of the newest ticket.
    bool refused_ = false;                    // For good, by the relay.
    std::optional<std::int64_t> fetch_at_ns_;
    std::int64_t last_fetch_ns_ = 0;
    std::chrono::nanoseconds spacing_{0};
};

}  // namespace halvorune::media
