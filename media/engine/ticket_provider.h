// Where the engines get their tickets. Callable from any thread; answers come on any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/subscription.h"
#include "media/transport/ticket_bundle.h"

namespace halvorune::crypto {
class Ed25519Verifier;
}

namespace halvorune::media {

struct StreamRef {
    enum class Kind : std::uint8_t { sender = 0, viewer = 1, preview = 2 };

    Kind kind = Kind::sender;
    std::string id;  // The Broadcast's for a viewer, else the uplink session's.

    auto operator<=>(const StreamRef&) const = default;
};

enum class TicketError : std::uint8_t {
    none = 0,
    not_live = 1,
    forbidden = 2,
    session_replaced = 3,
    not_found = 4,
    not_signed_in = 5,
    unreachable = 6,
    stream_changed = 7,
    bad_ticket = 8,
    unavailable = 9,
    refused = 10,
};

constexpr std::string_view ticket_error_name(TicketError error) {
    switch (error) {
        case TicketError::none: return "none";
        case TicketError::not_live: return "not_live";
        case TicketError::forbidden: return "forbidden";
        case TicketError::session_replaced: return "session_replaced";
        case TicketError::not_found: return "not_found";
        case TicketError::not_signed_in: return "not_signed_in";
        case TicketError::unreachable: return "unreachable";
        case TicketError::stream_changed: return "stream_changed";
        case TicketError::bad_ticket: return "bad_ticket";
        case TicketError::unavailable: return "unavailable";
        case TicketError::refused: break;
    }
    return "refused";
}

struct TicketResult {
    std::optional<TicketBundle> bundle;
    std::optional<MediaKey> key;
    std::shared_ptr<const crypto::Ed25519Verifier> verifier;
    TicketError error = TicketError::none;
    std::string error_text;

    bool ok() const { return bundle && key; }
};

class TicketProvider {
public:
    using Callback = std::function<void(TicketResult)>;

    virtual ~TicketProvider() = default;

    // Answers exactly once.
    virtual void fetch(const StreamRef& stream, Callback done) = 0;

    // The listener gets every later result for the stream: renewals and failures.
    virtual Subscription on_update(const StreamRef& stream, Callback listener) = 0;
};

}  // namespace halvorune::media
