// Where a request's connection goes, and opening it: straight to the origin or through the proxy that the
// system names for the request's address, each of a host's addresses raced as RFC 8305 has it, and TLS with
// the origin's name, resuming the origin's last session. UI thread only.
#pragma once

#include <QAuthenticator>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QSslSocket;

namespace halvorune::desktop::api {

class ProxyTunnel;

// How a request reaches its origin, as Qt's manager chose it: of the proxies that the system gives for the
// address (its settings and PAC on Windows; on Linux `https_proxy` or `http_proxy` by the scheme, and
// `no_proxy`), the first that can carry the request. Plain HTTP goes to an HTTP proxy whole, in absolute
// form; HTTPS goes through it in a tunnel (CONNECT), or through a SOCKS5 proxy.
struct Route {
    QUrl origin;           // Scheme, host and port.
    QNetworkProxy proxy;   // NoProxy, an HTTP proxy or a SOCKS5 one.
    bool forward = false;  // The proxy takes the whole request, rather than a tunnel to the origin.

    bool secure() const { return origin.scheme() == u"https"; }
    // Connections that carry the same requests.
    QString key() const;
};

// Nothing when the system names no proxy that can carry the request.
std::optional<Route> route_for(const QUrl& url);

// For a connection that isn't made of requests, such as a WebSocket's, to the origin of an "http" or
// "https" address: what `route_for` gives, an HTTP proxy always as a tunnel. Nothing when there is none.
std::optional<Route> tunnel_for(const QUrl& url);

// The addresses of a host, in the order that the system gives them, or why there are none.
using Resolver = std::function<void(const QString& host, QObject* context,
                                    std::function<void(const QList<QHostAddress>&, const QString& error)>)>;
Resolver system_resolver();

// The first address of the first family, then the families in turn (RFC 8305, section 4).
QList<QHostAddress> interleaved(const QList<QHostAddress>& addresses);

// The last TLS session of each origin, for its next connection to resume.
class TlsSessions final : public QObject {
public:
    using QObject::QObject;
    void prepare(QSslSocket& socket, const QString& origin);

private:
    QHash<QString, QByteArray> tickets_;
};

// One connection being opened. `ready` gets the socket, connected (and encrypted for HTTPS), and owns it
// from there; or `failed` gets why not. Destroying the dialer abandons the connection.
class Dialer final : public QObject {
public:
    struct Settings {
        qint64 read_buffer_bytes = 0;
        std::chrono::milliseconds attempt_delay{250};  // Between the starts of attempts.
    };
    struct Callbacks {
        std::function<void(QSslSocket*)> ready;
        std::function<void(const QString&)> failed;
        std::function<void(const QNetworkProxy&, QAuthenticator*)> proxy_authentication_required;
    };

    Dialer(Route route, Settings settings, const Resolver& resolver, TlsSessions& sessions,
           Callbacks callbacks, QObject* parent);
    ~Dialer() override;

    void start();

private:
    QSslSocket* new_socket();
    void watch(QSslSocket* socket);
    void through_proxy();
    void race(const QList<QHostAddress>& addresses);
    void attempt();
    void on_connected(QSslSocket* socket);
    void on_attempt_failed(QSslSocket* socket);
    void encrypt(QSslSocket* socket);
    void succeed(QSslSocket* socket);
    void fail(const QString& message);

    const Route route_;
    const Settings settings_;
    const Resolver& resolver_;
    TlsSessions& sessions_;
    const Callbacks callbacks_;
    ProxyTunnel* tunnel_ = nullptr;
    QList<QHostAddress> addresses_;
    qsizetype next_ = 0;
    quint16 port_ = 0;
    std::vector<QSslSocket*> attempts_;
    QTimer next_attempt_;
    QString error_;
    bool connected_ = false;  // One attempt has, and the others are gone.
    bool done_ = false;
};

}  // namespace halvorune::desktop::api
