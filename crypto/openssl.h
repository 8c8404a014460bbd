// Owning handles and error handling for the sources that call OpenSSL.
#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

#include "crypto/error.h"

namespace halvorune::crypto {

struct OpenSslFree {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

template <typename T>
using Owned = std::unique_ptr<T, OpenSslFree>;

// Empties the thread's error queue first, or the next user of OpenSSL on it would read our errors as its own.
[[noreturn]] inline void fail(const char* message) {
    ERR_clear_error();
    throw Error(message);
}

}  // namespace halvorune::crypto
