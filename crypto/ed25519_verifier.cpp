#include "crypto/ed25519_verifier.h"

#include <map>

#include "crypto/openssl.h"

namespace halvorune::crypto {
namespace {

// A point's y coordinate, little-endian; p = 2^255 - 19.
using Coordinate = std::array<std::uint8_t, Ed25519Verifier::key_size>;

constexpr Coordinate coordinate(std::string_view hex) {
    return bytes_from_hex<Ed25519Verifier::key_size>(hex);
}

constexpr Coordinate p = coordinate("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");

// Anyone can forge signatures for these, and OpenSSL would accept them.
constexpr std::array small_order_points = {
    coordinate("0000000000000000000000000000000000000000000000000000000000000000"),  // Order 4.
    coordinate("0100000000000000000000000000000000000000000000000000000000000000"),  // The neutral point.
    coordinate("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05"),  // Order 8.
    coordinate("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"),  // Order 8.
    coordinate("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"),  // p - 1, order 2.
    p,
    coordinate("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"),  // p + 1.
};

Coordinate without_sign(Ed25519Verifier::KeyView key) {
    Coordinate y{};
    std::ranges::copy(key, y.begin());
    y.back() &= 0x7f;
    return y;
}

bool is_canonical(const Coordinate& y) {
    return std::lexicographical_compare(y.rbegin(), y.rend(), p.rbegin(), p.rend());
}

}  // namespace

struct Ed25519Verifier::Keys {
    std::map<std::uint16_t, Owned<EVP_PKEY>> by_id;
};

Ed25519Verifier::Ed25519Verifier() : keys_(std::make_unique<Keys>()) {}
Ed25519Verifier::Ed25519Verifier(Ed25519Verifier&&) noexcept = default;
Ed25519Verifier& Ed25519Verifier::operator=(Ed25519Verifier&&) noexcept = default;
Ed25519Verifier::~Ed25519Verifier() = default;

void Ed25519Verifier::add_key(std::uint16_t key_id, KeyView public_key) {
    if (!keys_) fail("crypto: Ed25519Verifier used after a move");

    const Coordinate y = without_sign(public_key);
    if (std::ranges::count(small_order_points, y) > 0) {
        fail("crypto: a small-order Ed25519 public key is never valid");
    }
    if (!is_canonical(y)) fail("crypto: a non-canonical Ed25519 public key is never valid");

    Owned<EVP_PKEY> key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), key_size));
    if (!key) fail("crypto: not a valid Ed25519 public key");
    keys_->by_id.insert_or_assign(key_id, std::move(key));
}

VerifyResult Ed25519Verifier::verify(std::uint16_t key_id, ByteView message, SignatureView signature) const {
    if (!keys_) return VerifyResult::unknown_key;
    const auto entry = keys_->by_id.find(key_id);
    if (entry == keys_->by_id.end()) return VerifyResult::unknown_key;

    const Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, entry->second.get()) == 1 &&
        EVP_DigestVerify(context.get(), signature.data(), signature_size, message.data(), message.size()) ==
            1) {
        return VerifyResult::valid;
    }
    ERR_clear_error();
    return VerifyResult::bad_signature;
}

std::size_t Ed25519Verifier::key_count() const {
    return keys_ ? keys_->by_id.size() : 0;
}

}  // namespace halvorune::crypto
