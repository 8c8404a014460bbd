// A relay's answer to a ticket.
#pragma once

#include <cstdint>
#include <string_view>

namespace halvorune::media {

enum class VerdictCode : std::uint8_t {
    ok = 0,
    not_admitted = 1,
    bad_ticket = 2,
    expired = 3,
    wrong_stream = 4,
    revoked = 5,
    full = 6,
    wrong_socket = 7,
    replaced = 8,
};

constexpr std::string_view verdict_name(VerdictCode code) {
    switch (code) {
        case VerdictCode::ok: return "ok";
        case VerdictCode::not_admitted: return "not_admitted";
        case VerdictCode::bad_ticket: return "bad_ticket";
        case VerdictCode::expired: return "expired";
        case VerdictCode::wrong_stream: return "wrong_stream";
        case VerdictCode::revoked: return "revoked";
        case VerdictCode::full: return "full";
        case VerdictCode::wrong_socket: return "wrong_socket";
        case VerdictCode::replaced: return "replaced";
    }
    return "unknown";  // A code that a newer relay may send.
}

// Reported when a path's verdict differs from the one before it.
struct AdmissionEvent {
    std::uint32_t stream_id = 0;
    VerdictCode code = VerdictCode::ok;
    std::uint64_t detail = 0;  // The relay's own value, with `ok` only.

    bool operator==(const AdmissionEvent&) const = default;
};

}  // namespace halvorune::media
