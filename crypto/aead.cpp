#include "crypto/aead.h"

#include <openssl/crypto.h>

#include <functional>
#include <limits>

#include "crypto/openssl.h"

namespace halvorune::crypto {
namespace {

constexpr std::size_t max_length = std::numeric_limits<int>::max();

bool overlap_partially(ByteView a, ByteView b) {
    if (a.empty() || b.empty() || a.data() == b.data()) return false;
    const std::less<> before;
    return before(a.data(), b.data() + b.size()) && before(b.data(), a.data() + a.size());
}

// The steps below serve both directions: a context remembers whether it encrypts.
bool restart(EVP_CIPHER_CTX* context, Aead::NonceView nonce) {
    constexpr int same_direction = -1;
    return EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, nonce.data(), same_direction) == 1;
}

bool authenticate(EVP_CIPHER_CTX* context, ByteView aad) {
    int written = 0;
    return aad.empty() ||
           EVP_CipherUpdate(context, nullptr, &written, aad.data(), static_cast<int>(aad.size())) == 1;
}

bool transform(EVP_CIPHER_CTX* context, ByteView in, MutableByteView out) {
    const int length = static_cast<int>(in.size());
    int written = 0;
    return in.empty() ||
           (EVP_CipherUpdate(context, out.data(), &written, in.data(), length) == 1 && written == length);
}

bool finish(EVP_CIPHER_CTX* context, std::uint8_t* end) {
    int written = 0;
    return EVP_CipherFinal_ex(context, end, &written) == 1 && written == 0;
}

}  // namespace

void wipe(MutableByteView bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

struct Aead::State {
    Owned<EVP_CIPHER_CTX> encrypt{EVP_CIPHER_CTX_new()};
    Owned<EVP_CIPHER_CTX> decrypt{EVP_CIPHER_CTX_new()};
};

Aead::Aead(KeyView key) {
    const Owned<EVP_CIPHER> cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
    if (!cipher) fail("crypto: AES-256-GCM is unavailable");

    state_ = std::make_unique<State>();
    EVP_CIPHER_CTX* const encrypt = state_->encrypt.get();
    EVP_CIPHER_CTX* const decrypt = state_->decrypt.get();
    if (!encrypt || !decrypt) fail("crypto: out of memory creating an AES-256-GCM context");

    if (EVP_EncryptInit_ex(encrypt, cipher.get(), nullptr, key.data(), nullptr) != 1 ||
        EVP_DecryptInit_ex(decrypt, cipher.get(), nullptr, key.data(), nullptr) != 1) {
        fail("crypto: couldn't key AES-256-GCM");
    }
    if (EVP_CIPHER_CTX_get_iv_length(encrypt) != nonce_size ||
        EVP_CIPHER_CTX_get_tag_length(encrypt) != tag_size) {
        fail("crypto: AES-256-GCM has an unexpected nonce or tag length");
    }
}

Aead::Aead(Aead&&) noexcept = default;
Aead& Aead::operator=(Aead&&) noexcept = default;
Aead::~Aead() = default;

std::size_t Aead::seal(NonceView nonce, ByteView aad, ByteView plaintext, MutableByteView out) {
    if (!state_) fail("crypto: Aead used after a move");
    if (plaintext.size() > max_length || aad.size() > max_length) {
        throw std::length_error("crypto: Aead::seal input is over 2 GiB");
    }
    const std::size_t sealed_size = plaintext.size() + tag_size;
    if (out.size() < sealed_size) throw std::length_error("crypto: Aead::seal output is too small");
    if (overlap_partially(plaintext, out.first(sealed_size))) {
        throw std::invalid_argument("crypto: Aead::seal output partially overlaps its input");
    }

    EVP_CIPHER_CTX* const context = state_->encrypt.get();
    std::uint8_t* const tag = out.data() + plaintext.size();
    if (!restart(context, nonce)) fail("crypto: AES-256-GCM init failed");
    if (!authenticate(context, aad)) fail("crypto: AES-256-GCM AAD failed");
    if (!transform(context, plaintext, out)) fail("crypto: AES-256-GCM encrypt failed");
    if (!finish(context, tag) || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, tag_size, tag) != 1) {
        fail("crypto: AES-256-GCM tag failed");
    }
    return sealed_size;
}

std::optional<std::size_t> Aead::open(NonceView nonce, ByteView aad, ByteView sealed, MutableByteView out) {
    if (!state_ || sealed.size() < tag_size) return std::nullopt;
    const std::size_t size = sealed.size() - tag_size;
    if (out.size() < size || size > max_length || aad.size() > max_length) return std::nullopt;
    const ByteView ciphertext = sealed.first(size);
    const MutableByteView plaintext = out.first(size);
    if (overlap_partially(ciphertext, plaintext)) return std::nullopt;

    std::array<std::uint8_t, tag_size> tag{};
    std::ranges::copy(sealed.last(tag_size), tag.begin());

    EVP_CIPHER_CTX* const context = state_->decrypt.get();
    if (restart(context, nonce) && authenticate(context, aad) && transform(context, ciphertext, plaintext) &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, tag_size, tag.data()) == 1 &&
        finish(context, plaintext.data() + size)) {
        return size;
    }
    wipe(plaintext);
    ERR_clear_error();
    return std::nullopt;
}

}  // namespace halvorune::crypto
