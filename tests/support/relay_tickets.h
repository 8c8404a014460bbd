// Tickets and keys for talking to the stage's relay without its API. Link `stage_relay`.
#pragma once

#include <chrono>
#include <numeric>

#include "media/transport/ticket_bundle.h"
#include "stage/relay/relay.h"
#include "stage/relay/ticket_signer.h"

namespace halvorune::test {

inline std::uint64_t unix_ms_in(std::chrono::milliseconds from_now) {
    const auto then = std::chrono::system_clock::now().time_since_epoch() + from_now;
    return std::chrono::duration_cast<std::chrono::milliseconds>(then).count();
}

inline media::MediaTicket sender_ticket(std::uint32_t stream_id) {
    return {.kind = media::TicketKind::sender,
            .key_id = stage::ticket_key_id,
            .stream_id = stream_id,
            .issued_at_ms = unix_ms_in({}),
            .expires_at_ms = unix_ms_in(std::chrono::hours(1)),
            .organisation_id = "ORG000000000000001",
            .channel_id = "CHN000000000000001",
            .stream_ref = "BRD000000000000001",
            .holder_id = "MEM000000000sender",
            .session_ref = "UPL000000000000001"};
}

inline media::MediaTicket viewer_ticket(std::uint32_t stream_id) {
    media::MediaTicket ticket = sender_ticket(stream_id);
    ticket.kind = media::TicketKind::viewer;
    ticket.holder_id = "MEM000000000viewer";
    ticket.session_ref = "SSN000000000000001";
    ticket.watermark_code = 12'345'678;
    ticket.audience = media::TicketAudience::viewer;
    return ticket;
}

inline media::TicketBundle bundle_for(const media::MediaTicket& ticket, std::uint16_t relay_port) {
    return {.ticket = stage::sign_ticket(ticket),
            .stream_id = ticket.stream_id,
            .relay = {.host = stage::relay_host, .port = relay_port}};
}

// Key 1 is the bytes 00 to 1f.
inline media::MediaKey media_key(std::uint8_t id = 1) {
    media::MediaKey key{.id = id};
    std::iota(key.bytes.begin(), key.bytes.end(), id - 1);
    return key;
}

}  // namespace halvorune::test
