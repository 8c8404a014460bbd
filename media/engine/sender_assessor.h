// The rules that make a sender's status out of what is known at one moment. No clock, no thread.
#pragma once

#include <optional>
#include <string>

#include "media/engine/sender_engine.h"
#include "media/transport/sender_transport.h"

namespace halvorune::media {

// Times are nanoseconds of one clock.
struct SenderFacts {
    struct Refusal {
        VerdictCode code = VerdictCode::not_admitted;
        std::int64_t since_ns = 0;
    };

    std::string source_error;
    std::optional<std::int64_t> last_frame_ns;  // Or when the source opened.
    std::string encoder_error;

    std::string ticket_error;
    bool ticket_is_being_retried = false;
    std::optional<Refusal> refusal;  // Of the newest ticket.

    std::optional<std::int64_t> last_answer_ns;  // From the relay, or when it was first called.
    CurrentStream admitted_on;                   // The stream being sent, while the relay takes it.

    std::uint32_t uplink_bps = 0;
    std::uint32_t target_bps = 0;
    bool weak_uplink = false;
};

class SenderAssessor {
public:
    SenderStatus assess(const SenderFacts& facts, std::int64_t now_ns);

private:
    std::optional<std::int64_t> weak_since_ns_;
};

}  // namespace halvorune::media
