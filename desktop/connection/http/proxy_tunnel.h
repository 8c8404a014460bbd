// A tunnel to an origin through an HTTP proxy (CONNECT, RFC 9110 §9.3.6), spoken on a plain connection of
// our own to the proxy. Qt's socket engine would speak it too, but reads the proxy's answer without a
// bound; here the answer's head has the reader's bound, the socket holds little more, and nothing past the
// head is read, since what follows it belongs to the tunnel. A proxy that asks for credentials (407, Basic)
// gets the proxy's own user and password, else those that `proxy_authentication_required` fills in, on a
// new connection; the request names the program in its User-Agent, and no credential goes anywhere but to
// the proxy. It keeps no time of its own: its owner bounds it. UI thread only.
#pragma once

#include <QAuthenticator>
#include <QByteArray>
#include <QByteArrayView>
#include <QNetworkProxy>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "desktop/connection/http/http_message.h"

class QSslSocket;

namespace halvorune::desktop::api {

// Whether one of a proxy's challenges (Proxy-Authenticate) is Basic's: the only scheme spoken to a proxy.
bool offers_basic(QByteArrayView challenges);

class ProxyTunnel final : public QObject {
public:
    struct Callbacks {
        // The socket, connected to the origin through the proxy but not encrypted; it is the receiver's.
        std::function<void(QSslSocket*)> ready;
        std::function<void(const QString&)> failed;
        std::function<void(const QNetworkProxy&, QAuthenticator*)> proxy_authentication_required;
    };

    // What a connection to the proxy holds at most before the tunnel is open, besides the head.
    static constexpr qint64 read_buffer_bytes = 16 * 1024;

    // `buffer_bytes`: the socket's read buffer once the tunnel is open (0 for no bound).
    ProxyTunnel(const QNetworkProxy& proxy, QString host, quint16 port, qint64 buffer_bytes,
                Callbacks callbacks, QObject* parent);
    // Abandons a tunnel not yet open.
    ~ProxyTunnel() override;

    void start();

private:
    void on_connected();
    void on_ready_read();
    void on_closed();
    void on_answer();
    // Whether there are credentials that the proxy has not refused yet.
    bool take_credentials(const QByteArray& challenge);
    void fail(const QString& message);

    QNetworkProxy proxy_;
    const QString host_;
    const quint16 port_;
    const qint64 buffer_bytes_;
    const Callbacks callbacks_;
    QSslSocket* socket_ = nullptr;
    std::optional<AnswerReader> reader_;
    QByteArray authorization_;  // For the proxy, once it has asked.
    bool asked_signal_ = false;
    bool done_ = false;
};

}  // namespace halvorune::desktop::api
