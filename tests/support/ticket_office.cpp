#include "tests/support/ticket_office.h"

#include <chrono>

#include "stage/relay/relay.h"
#include "stage/relay/ticket_signer.h"

namespace halvorune::test {
namespace {

using namespace std::chrono_literals;

media::TicketResult issue(media::MediaTicket ticket, std::uint16_t port, media::StreamKind kind) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    ticket.issued_at_ms = now / 1ms;
    ticket.expires_at_ms = (now + 1h) / 1ms;
    auto verifier = std::make_shared<crypto::Ed25519Verifier>();
    verifier->add_key(stage::ticket_key_id, stage::ticket_public_key());
    return {.bundle = media::TicketBundle{.ticket = stage::sign_ticket(ticket),
                                          .stream_id = ticket.stream_id,
                                          .relay = {.host = stage::relay_host, .port = port},
                                          .stream_kind = kind},
            .key = media::MediaKey{.id = 1, .bytes = {static_cast<std::uint8_t>(ticket.stream_id), 2, 3}},
            .verifier = verifier};
}

}  // namespace

media::TicketResult TicketOffice::sender_ticket(std::uint16_t port, std::uint32_t stream_id,
                                                media::StreamKind kind) {
    return issue({.kind = media::TicketKind::sender, .stream_id = stream_id}, port, kind);
}

media::TicketResult TicketOffice::viewer_ticket(std::uint16_t port, std::uint32_t stream_id) {
    return issue({.kind = media::TicketKind::viewer,
                  .stream_id = stream_id,
                  .holder_id = viewer_id,
                  .session_ref = "SSNfirst0000000000",
                  .watermark_code = watermark_code,
                  .audience = media::TicketAudience::viewer},
                 port, media::StreamKind::broadcast);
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
