#include "desktop/connection/http/proxy_tunnel.h"

#include <QSignalBlocker>
#include <QSslSocket>
#include <QUrl>

#include <utility>

#include "desktop/api/api_error.h"
#include "platform/user_agent.h"

namespace halvorune::desktop::api {
namespace {

constexpr int proxy_authentication_required = 407;

QByteArray basic(const QString& user, const QString& password) {
    return "Basic " + (user + ':' + password).toUtf8().toBase64();
}

}  // namespace

bool offers_basic(QByteArrayView challenges) {
    for (QByteArrayView each : challenges.toByteArray().split(',')) {
        while (!each.isEmpty() && (each.front() == ' ' || each.front() == '\t')) each = each.sliced(1);
        if (each.size() >= 5 && each.first(5).compare("basic", Qt::CaseInsensitive) == 0 &&
            (each.size() == 5 || each[5] == ' ' || each[5] == '\t'))
            return true;
    }
    return false;
}

ProxyTunnel::ProxyTunnel(const QNetworkProxy& proxy, QString host, quint16 port, qint64 buffer_bytes,
                         Callbacks callbacks, QObject* parent)
    : QObject(parent),
      proxy_(proxy),
      host_(std::move(host)),
      port_(port),
      buffer_bytes_(buffer_bytes),
      callbacks_(std::move(callbacks)) {}

ProxyTunnel::~ProxyTunnel() {
    if (!socket_) return;
    // Quietly: its close would report a failure to an owner that is going too.
    socket_->disconnect(this);
    socket_->abort();
}

void ProxyTunnel::start() {
    if (!socket_) {
        socket_ = new QSslSocket(this);
        socket_->setProxy(QNetworkProxy::NoProxy);
        socket_->setReadBufferSize(read_buffer_bytes);
        connect(socket_, &QSslSocket::connected, this, &ProxyTunnel::on_connected);
        connect(socket_, &QSslSocket::readyRead, this, &ProxyTunnel::on_ready_read);
        connect(socket_, &QSslSocket::disconnected, this, &ProxyTunnel::on_closed);
        // A cut connection may be reported while the socket still counts as connected; its close follows.
        connect(socket_, &QSslSocket::errorOccurred, this, [this] {
            if (socket_->state() != QAbstractSocket::ConnectedState) on_closed();
        });
    }
    reader_.reset();
    {
        const QSignalBlocker quietly(socket_);  // The connection before is no news.
        socket_->abort();
    }
    socket_->connectToHost(proxy_.hostName(), proxy_.port());
}

void ProxyTunnel::on_connected() {
    QUrl authority;
    authority.setHost(host_);
    authority.setPort(port_);
    const QByteArray target = host_header(authority);
    QByteArray request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target +
                         "\r\nUser-Agent: " + platform::user_agent() + "\r\n";
    if (!authorization_.isEmpty()) request += "Proxy-Authorization: " + authorization_ + "\r\n";
    // The answer to CONNECT has no body, whatever its head says (RFC 9110 §9.3.6); a refusal's is not
    // read, as its connection is not used again.
    reader_.emplace(AnswerReader::Limits{.bodiless = true});
    socket_->write(request + "\r\n");
}

void ProxyTunnel::on_ready_read() {
    if (done_ || !reader_) return;
    // Only as far as the head goes: the rest is the origin's, and stays in the socket for its reader.
    while (reader_->outcome() == AnswerReader::Outcome::reading && socket_->bytesAvailable() > 0) {
        const QByteArray bytes = socket_->peek(socket_->bytesAvailable());
        socket_->skip(reader_->read(bytes));
    }
    on_answer();
}

void ProxyTunnel::on_closed() {
    if (done_) return;
    if (!reader_) {  // Before it could ask.
        fail(socket_->errorString());
        return;
    }
    on_ready_read();  // What came before the close is read first.
    if (done_ || !reader_) return;
    reader_->end();
    on_answer();
}

void ProxyTunnel::on_answer() {
    if (done_ || !reader_) return;
    using enum AnswerReader::Outcome;
    switch (reader_->outcome()) {
        case reading: return;
        case cut: fail("The proxy closed the connection before it answered"); return;
        case too_big:
        case malformed: fail("The proxy's answer isn't HTTP/1.1"); return;
        case done: break;
    }
    const int status = reader_->status();
    if (http_status::is_success(status)) {
        done_ = true;
        QSslSocket* const socket = std::exchange(socket_, nullptr);
        socket->disconnect(this);
        socket->setReadBufferSize(buffer_bytes_);
        socket->setParent(nullptr);
        callbacks_.ready(socket);
        return;
    }
    if (status == proxy_authentication_required && take_credentials(reader_->header("Proxy-Authenticate"))) {
        start();  // On a new connection: the refusal's body, if any, is still on this one.
        return;
    }
    fail(status == proxy_authentication_required
             ? QString("The proxy refused the credentials, or asked for none that can be given")
             : QString("The proxy refused the tunnel with %1").arg(status));
}

// As Qt's sockets answered a proxy: its own user and password first, then what the signal's receivers
// give, each once.
bool ProxyTunnel::take_credentials(const QByteArray& challenge) {
    if (!offers_basic(challenge)) return false;
    if (authorization_.isEmpty() && !proxy_.user().isEmpty()) {
        authorization_ = basic(proxy_.user(), proxy_.password());
        return true;
    }
    if (std::exchange(asked_signal_, true) || !callbacks_.proxy_authentication_required) return false;
    QAuthenticator authenticator;
    authenticator.setUser(proxy_.user());
    authenticator.setPassword(proxy_.password());
    callbacks_.proxy_authentication_required(proxy_, &authenticator);
    if (authenticator.user().isEmpty()) return false;
    QByteArray given = basic(authenticator.user(), authenticator.password());
    if (given == authorization_) return false;  // Refused already.
    authorization_ = std::move(given);
    return true;
}

void ProxyTunnel::fail(const QString& message) {
    if (std::exchange(done_, true)) return;
    socket_->disconnect(this);
    socket_->abort();
    callbacks_.failed(message);
}

}  // namespace halvorune::desktop::api
