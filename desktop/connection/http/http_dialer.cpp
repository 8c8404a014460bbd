#include "desktop/connection/http/http_dialer.h"

#include <QHostInfo>
#include <QNetworkProxyFactory>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>

#include "desktop/connection/http/proxy_tunnel.h"
#include "desktop/core/log_categories.h"

namespace halvorune::desktop::api {
namespace {

bool is_http_proxy(const QNetworkProxy& proxy) {
    return proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy;
}

}  // namespace

QString Route::key() const {
    const QString to = origin.toString();
    if (proxy.type() == QNetworkProxy::NoProxy) return to;
    return QString("%1 via %2:%3:%4@%5:%6")
        .arg(to, QString::number(proxy.type()), QString::number(forward), proxy.user(), proxy.hostName(),
             QString::number(proxy.port()));
}

// The choice of Qt's manager: for plain HTTP, the first proxy that takes whole requests or can tunnel; for
// HTTPS, the first that can tunnel.
std::optional<Route> route_for(const QUrl& url) {
    const bool secure = url.scheme() == u"https";
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    origin.setPort(url.port(secure ? 443 : 80));
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url))) {
        const auto capabilities = proxy.capabilities();
        if (!secure && is_http_proxy(proxy) && capabilities.testFlag(QNetworkProxy::CachingCapability))
            return Route{.origin = origin, .proxy = proxy, .forward = true};
        if (proxy.type() == QNetworkProxy::NoProxy) return Route{.origin = origin, .proxy = proxy};
        if ((proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy) &&
            capabilities.testFlag(QNetworkProxy::TunnelingCapability)) {
            return Route{.origin = origin, .proxy = proxy};
        }
    }
    return std::nullopt;
}

std::optional<Route> tunnel_for(const QUrl& url) {
    std::optional<Route> route = route_for(url);
    if (!route) return std::nullopt;
    if (is_http_proxy(route->proxy)) route->proxy.setType(QNetworkProxy::HttpProxy);
    route->forward = false;
    return route;
}

Resolver system_resolver() {
    return [](const QString& host, QObject* context, auto done) {
        QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo& info) {
            done(info.addresses(), info.error() == QHostInfo::NoError ? QString() : info.errorString());
        });
    };
}

QList<QHostAddress> interleaved(const QList<QHostAddress>& addresses) {
    if (addresses.isEmpty()) return {};
    const auto first_family = addresses.front().protocol();
    QList<QHostAddress> first, other;
    for (const QHostAddress& address : addresses)
        (address.protocol() == first_family ? first : other).push_back(address);
    QList<QHostAddress> turns;
    for (qsizetype i = 0; i < std::max(first.size(), other.size()); ++i) {
        if (i < first.size()) turns.push_back(first[i]);
        if (i < other.size()) turns.push_back(other[i]);
    }
    return turns;
}

void TlsSessions::prepare(QSslSocket& socket, const QString& origin) {
    QSslConfiguration configuration = socket.sslConfiguration();
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (const auto ticket = tickets_.constFind(origin); ticket != tickets_.cend())
        configuration.setSessionTicket(*ticket);
    socket.setSslConfiguration(configuration);
    // TLS 1.3 hands its tickets over after the handshake.
    const auto keep = [this, &socket, origin] {
        if (QByteArray ticket = socket.sslConfiguration().sessionTicket(); !ticket.isEmpty())
            tickets_.insert(origin, std::move(ticket));
    };
    connect(&socket, &QSslSocket::encrypted, this, keep);
    connect(&socket, &QSslSocket::newSessionTicketReceived, this, keep);
}

Dialer::Dialer(Route route, Settings settings, const Resolver& resolver, TlsSessions& sessions,
               Callbacks callbacks, QObject* parent)
    : QObject(parent),
      route_(std::move(route)),
      settings_(settings),
      resolver_(resolver),
      sessions_(sessions),
      callbacks_(std::move(callbacks)) {
    next_attempt_.setSingleShot(true);
    connect(&next_attempt_, &QTimer::timeout, this, &Dialer::attempt);
}

Dialer::~Dialer() {
    for (QSslSocket* socket : attempts_) socket->abort();
}

void Dialer::start() {
    if (route_.proxy.type() != QNetworkProxy::NoProxy && !route_.forward) {
        through_proxy();
        return;
    }
    const QString host = route_.forward ? route_.proxy.hostName() : route_.origin.host();
    port_ = static_cast<quint16>(route_.forward ? route_.proxy.port() : route_.origin.port());
    if (QHostAddress literal; literal.setAddress(host)) {
        race({literal});
        return;
    }
    resolver_(host, this, [this, host](const QList<QHostAddress>& addresses, const QString& error) {
        if (addresses.isEmpty()) {
            fail(error.isEmpty() ? QString("%1 has no address").arg(host) : error);
        } else {
            race(interleaved(addresses));
        }
    });
}

QSslSocket* Dialer::new_socket() {
    auto* const socket = new QSslSocket(this);
    // Else the socket asks the system for a proxy of its own, as for a bare TCP connection.
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setReadBufferSize(settings_.read_buffer_bytes);
    watch(socket);
    return socket;
}

void Dialer::watch(QSslSocket* socket) {
    connect(socket, &QSslSocket::sslErrors, this, [](const QList<QSslError>& errors) {
        QStringList reasons;
        for (const QSslError& error : errors) reasons.push_back(error.errorString());
        qCWarning(log_api, "the server's certificate is refused: %s", qUtf8Printable(reasons.join("; ")));
    });
    connect(socket, &QSslSocket::connected, this, [this, socket] { on_connected(socket); });
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket] { on_attempt_failed(socket); });
    attempts_.push_back(socket);
}

// A tunnel through an HTTP proxy is ours. SOCKS5 is Qt's socket's: it answers the proxy's demand for
// credentials with the proxy's own user and password, or else with what `proxy_authentication_required`
// fills in.
void Dialer::through_proxy() {
    const auto port = static_cast<quint16>(route_.origin.port());
    if (route_.proxy.type() == QNetworkProxy::HttpProxy) {
        tunnel_ = new ProxyTunnel(
            route_.proxy, route_.origin.host(), port, settings_.read_buffer_bytes,
            {.ready =
                 [this](QSslSocket* socket) {
                     std::exchange(tunnel_, nullptr)->deleteLater();
                     socket->setParent(this);
                     watch(socket);
                     on_connected(socket);
                 },
             .failed =
                 [this](const QString& message) {
                     std::exchange(tunnel_, nullptr)->deleteLater();
                     fail(QString("Through the proxy %1: %2").arg(route_.proxy.hostName(), message));
                 },
             .proxy_authentication_required = callbacks_.proxy_authentication_required},
            this);
        tunnel_->start();
        return;
    }
    QSslSocket* const socket = new_socket();
    socket->setProxy(route_.proxy);
    connect(socket, &QSslSocket::proxyAuthenticationRequired, this,
            [this](const QNetworkProxy& asking, QAuthenticator* authenticator) {
                if (callbacks_.proxy_authentication_required)
                    callbacks_.proxy_authentication_required(asking, authenticator);
            });
    socket->connectToHost(route_.origin.host(), port);
}

void Dialer::race(const QList<QHostAddress>& addresses) {
    addresses_ = addresses;
    attempt();
}

// The next address, unless one has connected already. One that fails early starts the next at once. The
// delay runs from this attempt's start: the first TLS socket of a process holds the thread while Qt reads
// the system's root certificates (a second under Wine), which must not push the next attempt back.
void Dialer::attempt() {
    if (done_ || next_ >= addresses_.size()) return;
    const QHostAddress address = addresses_[next_++];
    if (next_ < addresses_.size()) next_attempt_.start(settings_.attempt_delay);
    new_socket()->connectToHost(address, port_);
}

void Dialer::on_connected(QSslSocket* socket) {
    connected_ = true;
    next_attempt_.stop();
    for (QSslSocket* other : std::exchange(attempts_, {socket})) {
        if (other == socket) continue;
        other->disconnect(this);
        other->abort();
        other->deleteLater();
    }
    if (route_.secure()) {
        encrypt(socket);
    } else {
        succeed(socket);
    }
}

void Dialer::on_attempt_failed(QSslSocket* socket) {
    if (done_) return;
    const QString error = socket->errorString();
    std::erase(attempts_, socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (error_.isEmpty() || connected_) error_ = error;
    if (connected_ || (attempts_.empty() && next_ >= addresses_.size())) {
        fail(route_.proxy.type() == QNetworkProxy::NoProxy || route_.forward
                 ? error_
                 : QString("Through the proxy %1: %2").arg(route_.proxy.hostName(), error_));
    } else if (attempts_.empty()) {
        next_attempt_.stop();
        attempt();
    }
}

void Dialer::encrypt(QSslSocket* socket) {
    connect(socket, &QSslSocket::encrypted, this, [this, socket] { succeed(socket); });
    sessions_.prepare(*socket, route_.origin.toString());
    socket->setPeerVerifyName(route_.origin.host());
    socket->startClientEncryption();
}

void Dialer::succeed(QSslSocket* socket) {
    done_ = true;
    attempts_.clear();
    socket->disconnect(this);
    socket->setParent(nullptr);
    callbacks_.ready(socket);
}

void Dialer::fail(const QString& message) {
    done_ = true;
    next_attempt_.stop();
    for (QSslSocket* socket : std::exchange(attempts_, {})) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    callbacks_.failed(message);
}

}  // namespace halvorune::desktop::api
