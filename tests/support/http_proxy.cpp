#include "tests/support/http_proxy.h"

#include <QNetworkProxyFactory>

#include "tests/support/tls_server_side.h"

namespace halvorune::test {
namespace {

constexpr const char* proxy_variables[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",   "no_proxy",   "NO_PROXY"};

QNetworkProxy proxy_at(const QUrl& url) {
    return {QNetworkProxy::HttpProxy, url.host(), static_cast<quint16>(url.port()), url.userName(),
            url.password()};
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
    QNetworkProxyFactory::setApplicationProxyFactory(new FixedProxies(by_scheme));
#else
    for (const char* name : proxy_variables) {
        saved_.emplace_back(name, qgetenv(name));
        qunsetenv(name);
    }
    for (const auto& [scheme, url] : by_scheme) qputenv((scheme + "_proxy").toLatin1(), url.toEncoded());
#endif
}

SystemProxies::~SystemProxies() {
#ifdef _WIN32
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
#endif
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
            client_->write(
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"tests\"\r\n"
                "Content-Length: 0\r\n\r\n");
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

        upstream_ = new QTcpSocket(this);
        connect(upstream_, &QTcpSocket::readyRead, this, [this] { to_client(upstream_->readAll()); });
        connect(upstream_, &QTcpSocket::disconnected, client_, &QTcpSocket::disconnectFromHost);
        connect(upstream_, &QTcpSocket::connected, this, [this, tunnel] {
            if (tunnel) client_->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (tunnel && tls_context_) tls_.emplace(tls_context_, *client_);
            upstream_->write(std::exchange(pending_, {}));
        });
        // A whole request goes on in origin form, and alone on its connection.
        pending_ = tunnel
                       ? rest
                       : first.value(0) + ' ' + target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                             " HTTP/1.1\r\n" + passed + "Connection: close\r\n\r\n" + rest;
        upstream_->connectToHost(proxy_.hosts.value(target.host()), static_cast<quint16>(target.port(80)));
    }

    HttpProxy& proxy_;
    QTcpSocket* client_;
    const TlsServerSide::Context tls_context_;
    std::optional<TlsServerSide> tls_;
    QTcpSocket* upstream_ = nullptr;
    QByteArray head_;
    QByteArray pending_;  // For the upstream, until it is connected.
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
