#include "media/transport/media_ticket.h"

#include <initializer_list>

namespace halvorune::media {
namespace {

constexpr std::size_t id_prefix_size = 3;

// A field of zeros gives the empty text; any other is kept whole, to be judged by `is_absent_or`.
std::string read_id(ByteReader& reader) {
    const ByteView field = reader.take(ticket_id_size);
    if (std::ranges::all_of(field, [](std::uint8_t byte) { return byte == 0; })) return {};
    return {field.begin(), field.end()};
}

bool is_absent_or(std::string_view id, std::initializer_list<std::string_view> prefixes) {
    const auto is_id_character = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    return id.empty() || (std::ranges::count(prefixes, id.substr(0, id_prefix_size)) > 0 &&
                          std::ranges::all_of(id.substr(id_prefix_size), is_id_character));
}

bool is_valid_for_sender(const MediaTicket& ticket) {
    return ticket.audience == TicketAudience::none && ticket.watermark_code == 0 &&
           is_absent_or(ticket.session_ref, {"UPL"}) && is_absent_or(ticket.holder_id, {"MEM", "USR"});
}

bool is_valid_for_viewer(const MediaTicket& ticket) {
    if (!is_absent_or(ticket.session_ref, {"SSN"})) return false;
    switch (ticket.audience) {
        case TicketAudience::viewer:
            return is_absent_or(ticket.holder_id, {"MEM"}) && ticket.watermark_code <= max_watermark_code;
        case TicketAudience::team:
            return is_absent_or(ticket.holder_id, {"MEM"}) && ticket.watermark_code == 0;
        case TicketAudience::platform:
            return is_absent_or(ticket.holder_id, {"USR"}) && ticket.watermark_code == 0;
        default: return false;
    }
}

bool is_valid(const MediaTicket& ticket) {
    const bool valid_for_kind = (ticket.kind == TicketKind::sender && is_valid_for_sender(ticket)) ||
                                (ticket.kind == TicketKind::viewer && is_valid_for_viewer(ticket));
    return valid_for_kind && is_absent_or(ticket.organisation_id, {"ORG"}) &&
           is_absent_or(ticket.channel_id, {"CHN"}) && is_absent_or(ticket.stream_ref, {"BRD", "UPL"});
}

}  // namespace

Result<MediaTicket, TicketParseError> parse_ticket(ByteView bytes) {
    if (bytes.size() < ticket_magic.size() + sizeof ticket_version) return TicketParseError::too_short;
    ByteReader reader(bytes);
    if (!std::ranges::equal(reader.take(ticket_magic.size()), ticket_magic))
        return TicketParseError::bad_magic;
    if (reader.read<std::uint8_t>() != ticket_version) return TicketParseError::bad_version;
    if (bytes.size() < ticket_size) return TicketParseError::too_short;
    if (bytes.size() > ticket_size) return TicketParseError::too_long;

    MediaTicket ticket{
        .kind = TicketKind{reader.read<std::uint8_t>()},
        .key_id = reader.read<std::uint16_t>(),
        .stream_id = reader.read<std::uint32_t>(),
        .issued_at_ms = reader.read<std::uint64_t>(),
        .expires_at_ms = reader.read<std::uint64_t>(),
        .organisation_id = read_id(reader),
        .channel_id = read_id(reader),
        .stream_ref = read_id(reader),
        .holder_id = read_id(reader),
        .session_ref = read_id(reader),
        .watermark_code = reader.read<std::uint32_t>(),
        .audience = TicketAudience{reader.read<std::uint8_t>()},
    };
    const auto reserved = reader.read<std::uint8_t>();
    std::ranges::copy(reader.take(ticket.signature.size()), ticket.signature.begin());

    if (reserved != 0 || !is_valid(ticket)) return TicketParseError::bad_field;
    return ticket;
}

Result<MediaTicket, TicketFault> check_ticket(ByteView bytes, TicketKind kind, std::uint32_t stream_id,
                                              const crypto::Ed25519Verifier* verifier) {
    auto ticket = parse_ticket(bytes);
    if (!ticket) return TicketFault::malformed;
    if (ticket->kind != kind || ticket->stream_id != stream_id) return TicketFault::not_for_this_stream;
    if (!verifier || verifier->key_count() == 0) return TicketFault::no_keys;

    switch (verifier->verify(ticket->key_id, bytes.first(ticket_signed_size), ticket->signature)) {
        case crypto::VerifyResult::unknown_key: return TicketFault::unknown_key;
        case crypto::VerifyResult::bad_signature: return TicketFault::bad_signature;
        case crypto::VerifyResult::valid: break;
    }
    if (ticket->audience == TicketAudience::viewer && ticket->watermark_code == 0) {
        return TicketFault::no_watermark_code;
    }
    return *std::move(ticket);
}

}  // namespace halvorune::media
