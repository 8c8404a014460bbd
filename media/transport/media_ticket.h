// The service's signed statement that one holder may send or watch one stream. Callable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "base/result.h"
#include "crypto/ed25519_verifier.h"

namespace halvorune::media {

inline constexpr std::array<std::uint8_t, 4> ticket_magic = {'H', 'V', 'T', 'K'};
inline constexpr std::uint8_t ticket_version = 1;
inline constexpr std::size_t ticket_id_size = 18;
inline constexpr std::size_t ticket_signed_size = 124;  // The signature covers these bytes and follows them.
inline constexpr std::size_t ticket_size = ticket_signed_size + crypto::Ed25519Verifier::signature_size;
inline constexpr std::uint32_t max_watermark_code = 99'999'999;

enum class TicketKind : std::uint8_t { sender = 1, viewer = 2 };

enum class TicketAudience : std::uint8_t {
    none = 0,      // Every sender ticket.
    viewer = 1,    // A Viewer, who watches under a Watermark code; the holder is a membership.
    team = 2,      // A Member or an Admin; the holder is a membership.
    platform = 3,  // Someone from outside the organisation; the holder is a user.
};

// Identifiers have the API's shape, and are empty when absent.
struct MediaTicket {
    TicketKind kind = TicketKind::sender;
    std::uint16_t key_id = 0;
    std::uint32_t stream_id = 0;
    std::uint64_t issued_at_ms = 0;  // Since the Unix epoch.
    std::uint64_t expires_at_ms = 0;
    std::string organisation_id;  // "ORG".
    std::string channel_id;       // "CHN".
    std::string stream_ref;       // "BRD" or "UPL".
    std::string holder_id;        // "MEM" or "USR".
    std::string session_ref;      // "UPL" for a sender, "SSN" for a viewer.
    std::uint32_t watermark_code = 0;
    TicketAudience audience = TicketAudience::none;
    std::array<std::uint8_t, crypto::Ed25519Verifier::signature_size> signature{};

    bool operator==(const MediaTicket&) const = default;
};

enum class TicketParseError : std::uint8_t {
    too_short = 1,
    bad_magic = 2,
    bad_version = 3,
    too_long = 6,
    bad_field = 7,
};

// Checks the form only, not the signature.
Result<MediaTicket, TicketParseError> parse_ticket(ByteView bytes);

// In the order in which they are looked for.
enum class TicketFault : std::uint8_t {
    malformed,
    not_for_this_stream,
    no_keys,
    unknown_key,
    bad_signature,
    no_watermark_code,
};

// Parses the ticket and checks that it is genuine and of this kind and stream. Expiry is the relay's to
// judge. `verifier` may be null.
Result<MediaTicket, TicketFault> check_ticket(ByteView bytes, TicketKind kind, std::uint32_t stream_id,
                                              const crypto::Ed25519Verifier* verifier);

}  // namespace halvorune::media
