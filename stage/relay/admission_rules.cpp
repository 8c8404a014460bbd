#include "stage/relay/admission_rules.h"

#include <utility>

#include "stage/relay/ticket_signer.h"

namespace halvorune::stage {

using media::MediaTicket;
using media::VerdictCode;

AdmissionRules::AdmissionRules() {
    verifier_.add_key(ticket_key_id, ticket_public_key());
}

Result<MediaTicket, VerdictCode> AdmissionRules::authenticate(const media::Control& control) const {
    const auto claimed = media::parse_ticket(control.ticket);
    if (!claimed || !media::check_ticket(control.ticket, claimed->kind, claimed->stream_id, &verifier_)) {
        return VerdictCode::bad_ticket;
    }
    if (claimed->stream_id != control.stream_id) return VerdictCode::wrong_stream;
    return *claimed;
}

VerdictCode AdmissionRules::judge(const MediaTicket& ticket, std::int64_t unix_ms) const {
    if (revoked_holders_.contains(ticket.holder_id)) return VerdictCode::revoked;
    if (is_replaced(ticket)) return VerdictCode::replaced;
    if (std::cmp_greater_equal(unix_ms, ticket.expires_at_ms)) return VerdictCode::expired;
    if (!open_streams_.contains(ticket.stream_id)) return VerdictCode::wrong_stream;
    return VerdictCode::ok;
}

bool AdmissionRules::is_replaced(const MediaTicket& ticket) const {
    const auto sole = sole_sessions_.find(ticket.holder_id);
    return ticket.kind == media::TicketKind::viewer && sole != sole_sessions_.end() &&
           sole->second != ticket.session_ref;
}

}  // namespace halvorune::stage
