#include <gmock/gmock.h>

#include "crypto/aead.h"
#include "crypto/ed25519_verifier.h"
#include "crypto/error.h"
#include "crypto/random.h"

namespace halvorune::crypto {
namespace {

using testing::Each;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Test case 14 of the GCM paper: key, nonce and plaintext are all zeros.
constexpr std::array<std::uint8_t, 32> zero_key{};
constexpr std::array<std::uint8_t, 12> zero_nonce{};
constexpr auto sealed_zeros =
    bytes_from_hex<32>("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");

// Test 2 of RFC 8032.
constexpr auto public_key =
    bytes_from_hex<32>("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
constexpr std::uint8_t message[] = {0x72};
constexpr auto signature = bytes_from_hex<64>(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
    "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");

TEST(Aead, SealsAndOpensThePublishedVectorInPlace) {
    Aead cipher(zero_key);
    std::array<std::uint8_t, 32> buffer{};
    EXPECT_EQ(cipher.seal(zero_nonce, {}, std::span(buffer).first(16), buffer), 32U);
    EXPECT_EQ(buffer, sealed_zeros);
    EXPECT_EQ(cipher.open(zero_nonce, {}, buffer, buffer), 16U);
    EXPECT_TRUE(std::ranges::equal(std::span(buffer).first(16), std::span(zero_key).first(16)));
}

TEST(Aead, AnyFlippedBitFailsAndLeavesNoPlaintext) {
    Aead cipher(zero_key);
    std::vector<std::uint8_t> all(12 + 4 + 8 + 16, 7);  // Nonce, additional data, ciphertext, tag.
    const auto nonce = std::span(all).first<12>();
    const auto aad = std::span(all).subspan(12, 4);
    const auto sealed = std::span(all).subspan(16);
    cipher.seal(nonce, aad, sealed.first(8), sealed);

    std::vector<std::uint8_t> out(8);
    for (std::size_t bit = 0; bit < all.size() * 8; ++bit) {
        ASSERT_EQ(cipher.open(nonce, aad, sealed, out), 8U);
        all[bit / 8] ^= 1 << bit % 8;
        ASSERT_FALSE(cipher.open(nonce, aad, sealed, out)) << bit;
        ASSERT_THAT(out, Each(0));
        all[bit / 8] ^= 1 << bit % 8;
    }
}

TEST(Aead, RefusesMisuse) {
    Aead cipher(zero_key);
    std::array<std::uint8_t, 64> storage{};
    const MutableByteView buffer(storage);
    EXPECT_THROW(cipher.seal(zero_nonce, {}, buffer.first(8), buffer.last(23)), std::length_error);
    EXPECT_THROW(cipher.seal(zero_nonce, {}, buffer.first(8), buffer.subspan(1)), std::invalid_argument);
    EXPECT_FALSE(cipher.open(zero_nonce, {}, buffer.first(15), buffer));
    EXPECT_FALSE(cipher.open(zero_nonce, {}, sealed_zeros, buffer.first(15)));

    Aead successor = std::move(cipher);
    // NOLINTNEXTLINE(bugprone-use-after-move): what a moved-from cipher does is the point here.
    EXPECT_THROW(cipher.seal(zero_nonce, {}, {}, buffer), Error);
    EXPECT_FALSE(cipher.open(zero_nonce, {}, sealed_zeros, buffer));
    EXPECT_TRUE(successor.open(zero_nonce, {}, sealed_zeros, buffer));
}

TEST(Ed25519Verifier, ChecksWithTheLatestKeyOfAnIdentifier) {
    Ed25519Verifier verifier;
    verifier.add_key(7,
                     bytes_from_hex<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
    EXPECT_EQ(verifier.verify(7, message, signature), VerifyResult::bad_signature);

    verifier.add_key(7, public_key);
    EXPECT_EQ(verifier.key_count(), 1U);
    EXPECT_EQ(verifier.verify(7, message, signature), VerifyResult::valid);
    EXPECT_EQ(verifier.verify(7, {}, signature), VerifyResult::bad_signature);
    EXPECT_EQ(verifier.verify(8, message, signature), VerifyResult::unknown_key);
}

TEST(Ed25519Verifier, RefusesKeysThatAreNeverValid) {
    const std::pair<const char*, const char*> cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", "small-order"},
        {"0100000000000000000000000000000000000000000000000000000000000080", "small-order"},
        {"c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa", "small-order"},
        {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", "small-order"},
        {"efffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "non-canonical"},
    };
    Ed25519Verifier verifier;
    verifier.add_key(1, public_key);
    for (const auto& refused : cases) {
        EXPECT_THAT([&] { verifier.add_key(1, bytes_from_hex<32>(refused.first)); },
                    ThrowsMessage<Error>(HasSubstr(refused.second)));
    }
    EXPECT_EQ(verifier.verify(1, message, signature), VerifyResult::valid);
}

TEST(Random, FillsTheWholeBuffer) {
    std::vector<std::uint8_t> bytes(100'000);
    random_bytes(bytes);
    EXPECT_LT(std::ranges::count(bytes, 0), 1000);
    EXPECT_NE(random_u64(), random_u64());
}

}  // namespace
}  // namespace halvorune::crypto
