#include "tests/support/ticket_office.h"

#include "crypto/ticket_verifier.h"
#include "tests/support/relay_tickets.h"

namespace halvorune::test {
namespace {

media::TicketResult issue(const media::MediaTicket& ticket, std::uint16_t port, media::StreamKind kind) {
    media::TicketBundle bundle = bundle_for(ticket, port);
    bundle.stream_kind = kind;
    return {.bundle = bundle,
            .key = media_key(static_cast<std::uint8_t>(ticket.stream_id)),
            .verifier = crypto::shared_ticket_verifier()};
}

}  // namespace

media::TicketResult TicketOffice::sender_ticket(std::uint16_t port, std::uint32_t stream_id,
                                                media::StreamKind kind) {
    return issue(test::sender_ticket(stream_id), port, kind);
}

media::TicketResult TicketOffice::viewer_ticket(std::uint16_t port, std::uint32_t stream_id) {
    return issue(test::viewer_ticket(stream_id), port, media::StreamKind::broadcast);
}

void TicketOffice::offer(const media::StreamRef& stream, const media::TicketResult& result) {
    const std::scoped_lock lock(mutex_);
    offers_[stream] = result;
}

void TicketOffice::announce(const media::StreamRef& stream, const media::TicketResult& result) {
    const std::scoped_lock lock(mutex_);
    offers_[stream] = result;
    for (const auto& [wanted, listener] : listeners_) {
        if (wanted == stream) listener(result);
    }
}

int TicketOffice::fetches() const {
    const std::scoped_lock lock(mutex_);
    return fetches_;
}

void TicketOffice::fetch(const media::StreamRef& stream, Callback done) {
    const std::scoped_lock lock(mutex_);
    ++fetches_;
    const auto offer = offers_.find(stream);
    done(offer == offers_.end() ? media::TicketResult{.error = media::TicketError::unreachable}
                                : offer->second);
}

Subscription TicketOffice::on_update(const media::StreamRef& stream, Callback listener) {
    const std::scoped_lock lock(mutex_);
    return Subscription([this, own = listeners_.emplace(listeners_.end(), stream, std::move(listener))] {
        const std::scoped_lock lock(mutex_);
        listeners_.erase(own);
    });
}

}  // namespace halvorune::test
