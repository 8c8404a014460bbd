#include "tests/support/tls_server_side.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace halvorune::test {
namespace {

struct FreeParts {
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::unique_ptr<BIO, FreeParts> memory_bio(const QByteArray& bytes) {
    return std::unique_ptr<BIO, FreeParts>(
        BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

}  // namespace

void TlsServerSide::Free::operator()(ssl_ctx_st* context) const {
    SSL_CTX_free(context);
}

void TlsServerSide::Free::operator()(ssl_st* ssl) const {
    SSL_free(ssl);
}

TlsServerSide::Context TlsServerSide::context(const TlsIdentity& identity) {
    const Context context(SSL_CTX_new(TLS_server_method()), Free{});
    const auto chain = memory_bio(identity.certificate_chain);
    bool ok = context != nullptr;
    for (bool first = true; ok; first = false) {
        X509* certificate = PEM_read_bio_X509(chain.get(), nullptr, nullptr, nullptr);
        if (!certificate) break;
        ok = first ? SSL_CTX_use_certificate(context.get(), certificate) == 1
                   : SSL_CTX_add0_chain_cert(context.get(), certificate) == 1;
        if (first || !ok) X509_free(certificate);  // The chain keeps what it was given.
    }
    ERR_clear_error();  // The end of the chain reads as an error.
    const std::unique_ptr<EVP_PKEY, FreeParts> key(
        PEM_read_bio_PrivateKey(memory_bio(identity.private_key).get(), nullptr, nullptr, nullptr));
    if (!ok || !key || SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1) {
        throw std::runtime_error("the test server's TLS identity is unusable");
    }
    return context;
}

TlsServerSide::TlsServerSide(const Context& context, QTcpSocket& socket)
    : context_(context), socket_(socket), ssl_(SSL_new(context.get())) {
    SSL_set_bio(ssl_.get(), BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
    SSL_set_accept_state(ssl_.get());
}

QByteArray TlsServerSide::open(const QByteArray& sealed, bool& failed) {
    BIO_write(SSL_get_rbio(ssl_.get()), sealed.constData(), static_cast<int>(sealed.size()));
    QByteArray plain;
    char buffer[16 * 1024];
    int count = 0;
    while ((count = SSL_read(ssl_.get(), buffer, sizeof buffer)) > 0) plain.append(buffer, count);
    const int error = SSL_get_error(ssl_.get(), count);
    flush();
    failed = error != SSL_ERROR_WANT_READ && error != SSL_ERROR_ZERO_RETURN;
    ERR_clear_error();
    return plain;
}

void TlsServerSide::write(const QByteArray& plain) {
    if (!plain.isEmpty()) SSL_write(ssl_.get(), plain.constData(), static_cast<int>(plain.size()));
    flush();
}

void TlsServerSide::end() {
    SSL_shutdown(ssl_.get());
    flush();
}

bool TlsServerSide::resumed() const {
    return SSL_session_reused(ssl_.get()) == 1;
}

void TlsServerSide::flush() {
    char buffer[16 * 1024];
    int count = 0;
    while ((count = BIO_read(SSL_get_wbio(ssl_.get()), buffer, sizeof buffer)) > 0)
        socket_.write(buffer, count);
}

}  // namespace halvorune::test
