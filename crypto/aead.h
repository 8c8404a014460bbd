// AES-256-GCM under one key. One seal may run beside one open, but never two of a kind.
#pragma once

#include <memory>
#include <optional>

#include "base/bytes.h"

namespace halvorune::crypto {

// Zeroes secret bytes in a way that the optimiser keeps.
void wipe(MutableByteView bytes);

class Aead {
public:
    static constexpr std::size_t key_size = 32;
    static constexpr std::size_t nonce_size = 12;
    static constexpr std::size_t tag_size = 16;

    using KeyView = std::span<const std::uint8_t, key_size>;
    using NonceView = std::span<const std::uint8_t, nonce_size>;

    // Throws `Error` when the cipher cannot be set up.
    explicit Aead(KeyView key);
    Aead(Aead&&) noexcept;
    Aead& operator=(Aead&&) noexcept;
    ~Aead();

    // Writes the ciphertext, then the tag, and gives their length. `out` may start where `plaintext` does.
    // Throws std::length_error for a wrong size, std::invalid_argument for any other overlap, else `Error`.
    std::size_t seal(NonceView nonce, ByteView aad, ByteView plaintext, MutableByteView out);

    // Gives the plaintext's length, or nothing on any failure. Unauthenticated bytes never stay in `out`.
    std::optional<std::size_t> open(NonceView nonce, ByteView aad, ByteView sealed, MutableByteView out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace halvorune::crypto
