// A ticket provider without the service behind it: it signs what it is told to offer with the local stage's
// key. Any thread may use it.
#pragma once

#include <list>
#include <map>
#include <mutex>

#include "media/engine/ticket_provider.h"

namespace halvorune::test {

class TicketOffice final : public media::TicketProvider {
public:
    // Genuine tickets for a stream of the relay on that port, as relay_tickets.h describes them.
    static media::TicketResult sender_ticket(std::uint16_t port, std::uint32_t stream_id,
                                             media::StreamKind kind);
    static media::TicketResult viewer_ticket(std::uint16_t port, std::uint32_t stream_id);

    // The answer to every later fetch; until there is one, a fetch fails as unreachable.
    void offer(const media::StreamRef& stream, const media::TicketResult& result);
    // The same, and the listeners hear of it as of a renewal.
    void announce(const media::StreamRef& stream, const media::TicketResult& result);
    int fetches() const;

    void fetch(const media::StreamRef& stream, Callback done) override;
    Subscription on_update(const media::StreamRef& stream, Callback listener) override;

private:
    mutable std::mutex mutex_;
    std::map<media::StreamRef, media::TicketResult> offers_;
    std::list<std::pair<media::StreamRef, Callback>> listeners_;
    int fetches_ = 0;
};

}  // namespace halvorune::test
