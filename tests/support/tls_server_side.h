// The server's side of TLS over a connection, from OpenSSL whatever Qt's own backend is: on Windows the
// client's Schannel then meets another implementation, and Wine's Schannel is no server to rely on.
#pragma once

#include <QByteArray>
#include <QTcpSocket>

#include <memory>

#include "tests/support/test_certificates.h"

struct ssl_ctx_st;
struct ssl_st;

namespace halvorune::test {

class TlsServerSide {
public:
    struct Free {
        void operator()(ssl_ctx_st* context) const;
        void operator()(ssl_st* ssl) const;
    };
    using Context = std::shared_ptr<ssl_ctx_st>;

    // One for all of a server's connections, so that they may resume each other's sessions. Throws when
    // the identity is unusable.
    static Context context(const TlsIdentity& identity);

    TlsServerSide(const Context& context, QTcpSocket& socket);

    // Takes what came on the socket and gives what it carried; the handshake's answers, and an alert when
    // it fails, go out on the way. `failed`: TLS can't go on.
    QByteArray open(const QByteArray& sealed, bool& failed);
    void write(const QByteArray& plain);
    void end();  // TLS's own end, with the connection left open.
    bool resumed() const;

private:
    void flush();

    Context context_;
    QTcpSocket& socket_;
    std::unique_ptr<ssl_st, Free> ssl_;
};

}  // namespace halvorune::test
