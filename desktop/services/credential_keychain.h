// The keychain of a normal run: the Credential Manager's generic credentials, for this system user on this
// machine. Every failure is one warning and the neutral result. Callable from any thread.
#pragma once

#include <memory>

#include "desktop/connection/session/keychain.h"

namespace halvorune::desktop::keychain {

std::unique_ptr<api::Keychain> make_credential_keychain();

}  // namespace halvorune::desktop::keychain
