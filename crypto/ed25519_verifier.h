// Checks Ed25519 signatures against public keys held by identifier. Once it is filled, any number of threads
// may read a verifier at once.
#pragma once

#include <cstdint>
#include <memory>

#include "base/bytes.h"

namespace halvorune::crypto {

enum class VerifyResult : std::uint8_t { valid = 0, unknown_key = 1, bad_signature = 2 };

class Ed25519Verifier {
public:
    static constexpr std::size_t key_size = 32;
    static constexpr std::size_t signature_size = 64;

    using KeyView = std::span<const std::uint8_t, key_size>;
    using SignatureView = std::span<const std::uint8_t, signature_size>;

    Ed25519Verifier();
    Ed25519Verifier(Ed25519Verifier&&) noexcept;
    Ed25519Verifier& operator=(Ed25519Verifier&&) noexcept;
    ~Ed25519Verifier();

    // Replaces the key of that identifier. Throws `Error`, and changes nothing, for a key that is never
    // valid.
    void add_key(std::uint16_t key_id, KeyView public_key);

    VerifyResult verify(std::uint16_t key_id, ByteView message, SignatureView signature) const;
    std::size_t key_count() const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
};

}  // namespace halvorune::crypto
