// A WebSocket server of the tests' own, over TCP or TLS, for what no proper server does: it answers the
// handshake as it is told and then sends bytes as they stand, so that a test can break the protocol on
// purpose. TLS comes from OpenSSL whatever Qt's own backend is, so that on Windows Schannel meets another
// implementation. It serves while the event loop runs; what it says goes to its newest connection.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tests/support/test_certificates.h"

namespace halvorune::test {

// The frames that a client sent, unmasked, as opcode and payload; an unfinished one at the end is left, and
// `used` says where it begins.
std::vector<std::pair<int, QByteArray>> client_frames(QByteArrayView bytes, qsizetype* used = nullptr);

// A frame as a server sends it, unmasked.
QByteArray server_frame(std::uint8_t first_byte, QByteArrayView payload);

class WebSocketServer {
public:
    explicit WebSocketServer(const QHostAddress& address = QHostAddress::LocalHost,
                             std::optional<TlsIdentity> tls = {});
    ~WebSocketServer();

    // "ws" or "wss", with the numeric address.
    QUrl url(const QString& path = "/") const;
    quint16 port() const { return server_.serverPort(); }

    void write(const QByteArray& bytes);
    // Ends the connection without a close frame.
    void drop();
    // Ends it without a close frame too, but only once what was written has gone out.
    void finish();
    // Ends TLS and leaves the connection open, as a server does that waits for the client to end TLS too.
    void end_tls();
    // Without reading, what the client sends stays in the client's own socket, as for a server that reads
    // nothing.
    void set_reading(bool reading);

    QByteArray handshake;       // Sent in place of the proper answer, when not null.
    QByteArray answer_headers;  // Whole lines, added to the proper answer.
    QByteArray then;            // Sent with the answer.
    // Called for each frame that the client sends, once the handshake is answered.
    std::function<void(int opcode, const QByteArray& payload)> on_frame;

    int connections() const { return static_cast<int>(links_.size()); }
    // Of the newest connection: its handshake without the blank line, and all that came after it.
    QByteArray request() const;
    QByteArray received() const;
    bool ended() const;
    // Whether its TLS resumed an earlier connection's session.
    bool resumed() const;

private:
    class Link;

    QTcpServer server_;
    std::optional<TlsIdentity> tls_;
    std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace halvorune::test
