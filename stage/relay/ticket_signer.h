// Issues media tickets with the key pair that the build made for the local stage. Callable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "media/transport/media_ticket.h"

namespace halvorune::stage {

inline constexpr std::uint16_t ticket_key_id = 1;

// Builds other than a release trust it as key `ticket_key_id`.
std::array<std::uint8_t, crypto::Ed25519Verifier::key_size> ticket_public_key();

// The ticket's bytes, signed. A `key_id` of 0 stands for `ticket_key_id`; `signature` is not read.
// Fields are written as they are, so a test can make a ticket that is genuine and still malformed.
std::vector<std::uint8_t> sign_ticket(const media::MediaTicket& ticket);

}  // namespace halvorune::stage
