#include "tests/support/http_proxy.h"

#include <QNetworkProxyFactory>
#include <QtEndian>

#include "tests/support/tls_server_side.h"

namespace halvorune::test {
namespace {

constexpr char socks_version = 0x05;

constexpr const char* proxy_variables[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",   "no_proxy",   "NO_PROXY"};

QNetworkProxy proxy_at(const QUrl& url) {
    const auto type = url.scheme() == u"socks5" ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
    return {type, url.host(), static_cast<quint16>(url.port()), url.userName(), url.password()};
}

// What the system's settings give for an address: the proxy named for its scheme, then none.
class FixedProxies final : public QNetworkProxyFactory {
public:
    explicit FixedProxies(std::map<QString, QUrl> by_scheme) : by_scheme_(std::move(by_scheme)) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        QList<QNetworkProxy> proxies;
        if (const auto named = by_scheme_.find(query.url().scheme()); named != by_scheme_.end())
            proxies.push_back(proxy_at(named->second));
        proxies.push_back(QNetworkProxy::NoProxy);
        return proxies;
    }

private:
    std::map<QString, QUrl> by_scheme_;
};

}  // namespace

SystemProxies::SystemProxies(const std::map<QString, QUrl>& by_scheme) {
#ifdef _WIN32
    constexpr bool from_settings = true;
#else
    constexpr bool from_settings = false;
#endif
    // Qt reads no SOCKS proxy from Linux's variables: one comes from the desktop's settings, or PAC.
    factory_ = from_settings || std::ranges::any_of(by_scheme, [](const auto& each) {
                   return each.second.scheme() == u"socks5";
               });
    if (factory_) {
        QNetworkProxyFactory::setApplicationProxyFactory(new FixedProxies(by_scheme));
        return;
    }
    for (const char* name : proxy_variables) {
        saved_.emplace_back(name, qgetenv(name));
        qunsetenv(name);
    }
    for (const auto& [scheme, url] : by_scheme) qputenv((scheme + "_proxy").toLatin1(), url.toEncoded());
}

SystemProxies::~SystemProxies() {
    // Back to the system's settings, which are Qt's default: no factory at all would mean no proxy.
    if (factory_) QNetworkProxyFactory::setUseSystemConfiguration(true);
    for (const auto& [name, value] : saved_) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
}

class HttpProxy::Server final : public QTcpServer {
public:
    Server(HttpProxy& proxy, const std::optional<TlsIdentity>& tls)
        : proxy_(proxy), tls_(tls ? TlsServerSide::context(*tls) : nullptr) {}

private:
    void incomingConnection(qintptr descriptor) override;

    HttpProxy& proxy_;
    const TlsServerSide::Context tls_;
};

// One client's connection, and the one that it asked for.
class HttpProxy::Link final : public QObject {
public:
    Link(HttpProxy& proxy, QTcpSocket* client, const TlsServerSide::Context& tls)
        : QObject(client), proxy_(proxy), client_(client), tls_context_(tls) {
        connect(client_, &QTcpSocket::readyRead, this, &Link::on_client);
        connect(client_, &QTcpSocket::disconnected, this, [this] {
            if (upstream_) upstream_->disconnectFromHost();
            client_->deleteLater();
        });
    }

private:
    // Into the tunnel's TLS, when the proxy ends it.
    void to_client(const QByteArray& bytes) {
        if (tls_) {
            tls_->write(bytes);
        } else {
            client_->write(bytes);
        }
    }

    void on_client() {
        if (upstream_) {
            QByteArray bytes = client_->readAll();
            if (tls_) {
                bool failed = false;
                bytes = tls_->open(bytes, failed);
                if (failed) client_->disconnectFromHost();
            }
            pending_ += bytes;
            if (upstream_->state() == QAbstractSocket::ConnectedState)
                upstream_->write(std::exchange(pending_, {}));
            return;
        }
        head_ += client_->readAll();
        if (head_.startsWith(socks_version)) return on_socks();
        const qsizetype end = head_.indexOf("\r\n\r\n");
        if (end < 0) return;
        QByteArrayList lines = head_.first(end).split('\n');
        const QByteArray rest = head_.sliced(end + 4);
        head_.clear();
        const QList<QByteArray> first = lines.takeFirst().trimmed().split(' ');
        Request request{.line = first.value(0) + ' ' + first.value(1)};
        QByteArray passed;
        for (const QByteArray& line : lines) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.first(colon).toLower();
            request.headers[name] = line.sliced(colon + 1).trimmed();
            if (!name.startsWith("proxy-")) passed += line.trimmed() + "\r\n";
        }
        proxy_.requests.push_back(request);

        if (!proxy_.credentials.isEmpty() &&
            request.headers.value("proxy-authorization") != "Basic " + proxy_.credentials.toBase64()) {
            client_->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " +
                           proxy_.challenge + "\r\nContent-Length: 0\r\n\r\n");
            head_ = rest;
            return;
        }
        const bool tunnel = first.value(0) == "CONNECT";
        const QUrl target =
            tunnel ? QUrl("//" + QString::fromLatin1(first.value(1))) : QUrl::fromEncoded(first.value(1));
        if ((tunnel && proxy_.refusal != 0) || !proxy_.hosts.contains(target.host())) {
            const int status = tunnel && proxy_.refusal != 0 ? proxy_.refusal : 502;
            client_->write("HTTP/1.1 " + QByteArray::number(status) +
                           " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client_->disconnectFromHost();
            return;
        }

        // A whole request goes on in origin form, and alone on its connection.
        if (tunnel) {
            open_upstream(target, "HTTP/1.1 200 Connection established\r\n\r\n", rest);
        } else {
            open_upstream(target, {},
                          first.value(0) + ' ' +
                              target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n" +
                              passed + "Connection: close\r\n\r\n" + rest);
        }
    }

    // RFC 1928, without credentials: the greeting, then one CONNECT to a name or an IPv4 address.
    void on_socks() {
        const auto byte = [this](qsizetype at) { return static_cast<std::uint8_t>(head_.at(at)); };
        if (!greeted_) {
            if (head_.size() < 2 || head_.size() < 2 + byte(1)) return;
            head_.remove(0, 2 + byte(1));
            client_->write(QByteArray("\x05\x00", 2));
            greeted_ = true;
            if (head_.isEmpty()) return;
        }
        if (head_.size() < 5) return;
        const bool named = byte(3) == 3;
        const qsizetype address_bytes = named ? 1 + byte(4) : 4;
        if (head_.size() < 4 + address_bytes + 2) return;
        const QString host = named ? QString::fromLatin1(head_.sliced(5, byte(4)))
                                   : QHostAddress(qFromBigEndian<quint32>(head_.constData() + 4)).toString();
        const quint16 port = qFromBigEndian<quint16>(head_.constData() + 4 + address_bytes);
        const QByteArray rest = head_.sliced(4 + address_bytes + 2);
        head_.clear();
        QUrl target;
        target.setHost(host);
        target.setPort(port);
        proxy_.requests.push_back({.line = "SOCKS " + target.authority().toLatin1()});
        if (!proxy_.hosts.contains(host)) {
            client_->write(QByteArray("\x05\x04\x00\x01\0\0\0\0\0\0", 10));  // Host unreachable.
            client_->disconnectFromHost();
            return;
        }
        open_upstream(target, QByteArray("\x05\x00\x00\x01\0\0\0\0\0\0", 10), rest);
    }

    // `established`: what the client is told once the upstream is connected; after it, a tunnel's TLS
    // begins, if the proxy ends it.
    void open_upstream(const QUrl& target, const QByteArray& established, const QByteArray& pending) {
        const bool tunnel = !established.isEmpty();
        upstream_ = new QTcpSocket(this);
        connect(upstream_, &QTcpSocket::readyRead, this, [this] { to_client(upstream_->readAll()); });
        connect(upstream_, &QTcpSocket::disconnected, client_, &QTcpSocket::disconnectFromHost);
        connect(upstream_, &QTcpSocket::connected, this, [this, tunnel, established] {
            client_->write(established);
            if (tunnel && tls_context_) tls_.emplace(tls_context_, *client_);
            upstream_->write(std::exchange(pending_, {}));
        });
        pending_ = pending;
        upstream_->connectToHost(proxy_.hosts.value(target.host()), static_cast<quint16>(target.port(80)));
    }

    HttpProxy& proxy_;
    QTcpSocket* client_;
    const TlsServerSide::Context tls_context_;
    std::optional<TlsServerSide> tls_;
    QTcpSocket* upstream_ = nullptr;
    QByteArray head_;
    QByteArray pending_;  // For the upstream, until it is connected.
    bool greeted_ = false;
};

void HttpProxy::Server::incomingConnection(qintptr descriptor) {
    auto* const socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    new Link(proxy_, socket, tls_);
}

HttpProxy::HttpProxy(const std::optional<TlsIdentity>& tls) : server_(std::make_unique<Server>(*this, tls)) {
    server_->listen(QHostAddress::LocalHost);
}

HttpProxy::~HttpProxy() = default;

QUrl HttpProxy::url(const QString& user_info) const {
    QUrl url("http://127.0.0.1:" + QString::number(server_->serverPort()));
    if (!user_info.isEmpty()) url.setUserInfo(user_info);
    return url;
}

}  // namespace halvorune::test
