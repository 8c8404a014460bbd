// Which tickets the relay honours, as the service has told it. Not thread-safe.
#pragma once

#include <map>
#include <set>
#include <string>

#include "media/transport/media_ticket.h"
#include "media/transport/wire/messages.h"

namespace halvorune::stage {

class AdmissionRules {
public:
    AdmissionRules();

    void open_stream(std::uint32_t stream_id) { open_streams_.insert(stream_id); }
    void close_stream(std::uint32_t stream_id) { open_streams_.erase(stream_id); }
    void revoke_holder(const std::string& holder_id) { revoked_holders_.insert(holder_id); }
    void restore_holder(const std::string& holder_id) { revoked_holders_.erase(holder_id); }
    void replace_holder(const std::string& holder_id, const std::string& session_ref) {
        sole_sessions_[holder_id] = session_ref;
    }

    // The ticket, if it is genuine and for the stream that it was presented for; else the refusal.
    Result<media::MediaTicket, media::VerdictCode> authenticate(const media::Control& control) const;

    // Whether a genuine ticket is good at this time, in milliseconds since the Unix epoch.
    media::VerdictCode judge(const media::MediaTicket& ticket, std::int64_t unix_ms) const;

private:
    bool is_replaced(const media::MediaTicket& ticket) const;

    crypto::Ed25519Verifier verifier_;
    std::set<std::uint32_t> open_streams_;
    std::set<std::string> revoked_holders_;
    std::map<std::string, std::string> sole_sessions_;  // By holder.
};

}  // namespace halvorune::stage
