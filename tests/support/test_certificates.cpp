#include "tests/support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace halvorune::test {
namespace {

using namespace std::chrono_literals;

struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Certificate = std::unique_ptr<X509, Free>;

void check(bool done, const char* what) {
    if (!done) throw std::runtime_error(std::string("making test certificates: ") + what);
}

// RSA, which every TLS stack verifies, Wine's too.
Key make_key() {
    Key key(EVP_RSA_gen(2048));
    check(key != nullptr, "key");
    return key;
}

struct Signer {
    X509* certificate;  // Null for a certificate that signs itself.
    EVP_PKEY* key;
};

struct Subject {
    const char* name;
    const char* alternative_names;  // Null for an authority.
    std::chrono::hours starts;      // From now.
    std::chrono::hours ends;
};

void add_extension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
    const std::unique_ptr<X509_EXTENSION, Free> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    check(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

Certificate make_certificate(const Subject& subject, EVP_PKEY* key, const Signer& signer) {
    static long serial = 1;
    Certificate certificate(X509_new());
    X509* const x = certificate.get();
    check(X509_set_version(x, X509_VERSION_3) == 1, "version");
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    X509_gmtime_adj(X509_getm_notBefore(x), std::chrono::seconds(subject.starts).count());
    X509_gmtime_adj(X509_getm_notAfter(x), std::chrono::seconds(subject.ends).count());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(subject.name), -1, -1, 0);
    X509* const issuer = signer.certificate ? signer.certificate : x;
    check(X509_set_issuer_name(x, X509_get_subject_name(issuer)) == 1, "issuer");
    check(X509_set_pubkey(x, key) == 1, "public key");

    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, x, nullptr, nullptr, 0);
    add_extension(x, context, NID_subject_key_identifier, "hash");
    add_extension(x, context, NID_authority_key_identifier, "keyid:always");
    if (subject.alternative_names) {
        add_extension(x, context, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(x, context, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_extension(x, context, NID_ext_key_usage, "serverAuth");
        add_extension(x, context, NID_subject_alt_name, subject.alternative_names);
    } else {
        add_extension(x, context, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(x, context, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    check(X509_sign(x, signer.key, EVP_sha256()) > 0, "signature");
    return certificate;
}

QByteArray pem(X509* certificate) {
    const std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {data, static_cast<qsizetype>(size)};
}

QByteArray pem(EVP_PKEY* key) {
    const std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {data, static_cast<qsizetype>(size)};
}

constexpr auto year = 24h * 365;
constexpr char loopback[] = "DNS:localhost,IP:127.0.0.1";

TestCertificates make() {
    const Key authority_key = make_key();
    const Key stranger_key = make_key();
    const Key server_key = make_key();
    const Certificate authority = make_certificate({"Halvorune test authority", nullptr, -24h, 10 * year},
                                                   authority_key.get(), {nullptr, authority_key.get()});
    const Certificate stranger = make_certificate({"Stranger authority", nullptr, -24h, 10 * year},
                                                  stranger_key.get(), {nullptr, stranger_key.get()});

    const auto identity = [&](const Subject& subject, const Signer& signer) {
        const Certificate certificate = make_certificate(subject, server_key.get(), signer);
        QByteArray chain = pem(certificate.get());
        if (signer.certificate) chain += pem(signer.certificate);
        return TlsIdentity{chain, pem(server_key.get())};
    };
    const Signer by_authority{authority.get(), authority_key.get()};
    return {
        .authority = pem(authority.get()),
        .trusted = identity({"127.0.0.1", "IP:127.0.0.1,DNS:service.example.test", -1h, year}, by_authority),
        .self_signed = identity({"127.0.0.1", loopback, -1h, year}, {nullptr, server_key.get()}),
        .untrusted = identity({"127.0.0.1", loopback, -1h, year}, {stranger.get(), stranger_key.get()}),
        .wrong_name = identity({"elsewhere.test", "DNS:elsewhere.test", -1h, year}, by_authority),
        .expired = identity({"127.0.0.1", loopback, -30 * 24h, -24h}, by_authority),
    };
}

}  // namespace

const TestCertificates& test_certificates() {
    static const TestCertificates certificates = make();
    return certificates;
}

}  // namespace halvorune::test
