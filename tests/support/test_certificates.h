// Certificates made as the tests run, so that none is committed and none runs out: an authority of the
// tests' own, and server certificates for 127.0.0.1 that it signs, that another signs, or that sign
// themselves.
#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace halvorune::test {

// What a TLS server presents: its certificate first, then the authorities' (all PEM), and its key.
struct TlsIdentity {
    QByteArray certificate_chain;
    QByteArray private_key;
};

struct TestCertificates {
    QByteArray authority;  // The one that a test may trust on purpose.
    TlsIdentity trusted;   // For 127.0.0.1 and service.example.test, signed by the authority.
    TlsIdentity self_signed;
    TlsIdentity untrusted;  // Signed by an authority that nobody trusts.
    TlsIdentity wrong_name;
    TlsIdentity expired;
};

// Made once for each program.
const TestCertificates& test_certificates();

// The authority that the tests made is trusted, as a local one may be on purpose, while it lives.
class TrustingTheTestAuthority {
public:
    TrustingTheTestAuthority() {
        QSslConfiguration trusting = original_;
        trusting.addCaCertificates(QSslCertificate::fromData(test_certificates().authority));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustingTheTestAuthority() { QSslConfiguration::setDefaultConfiguration(original_); }

private:
    const QSslConfiguration original_ = QSslConfiguration::defaultConfiguration();
};

}  // namespace halvorune::test
