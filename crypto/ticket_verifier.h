// The process-wide verifier of media tickets. Callable from any thread.
#pragma once

#include <memory>

#include "crypto/ed25519_verifier.h"

namespace halvorune::crypto {

// Holds the public keys that the build was given (cmake/ticket_keys.cmake). Throws `Error` if one is refused.
std::shared_ptr<const Ed25519Verifier> shared_ticket_verifier();

}  // namespace halvorune::crypto
