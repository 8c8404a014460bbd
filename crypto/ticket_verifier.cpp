#include "crypto/ticket_verifier.h"

namespace halvorune::crypto {
namespace {

struct BuiltInKey {
    std::uint16_t id;
    std::string_view hex;  // Empty when the build was given none.
};

constexpr BuiltInKey built_in_keys[] = {{1, HALVORUNE_TICKET_KEY_1}, {2, HALVORUNE_TICKET_KEY_2}};

std::shared_ptr<const Ed25519Verifier> make_ticket_verifier() {
    auto verifier = std::make_shared<Ed25519Verifier>();
    for (const auto& [id, hex] : built_in_keys) {
        if (!hex.empty()) verifier->add_key(id, bytes_from_hex<Ed25519Verifier::key_size>(hex));
    }
    return verifier;
}

}  // namespace

std::shared_ptr<const Ed25519Verifier> shared_ticket_verifier() {
    // Never destroyed, because detached threads may check tickets during exit.
    static const auto* const verifier = new std::shared_ptr<const Ed25519Verifier>(make_ticket_verifier());
    return *verifier;
}

}  // namespace halvorune::crypto
