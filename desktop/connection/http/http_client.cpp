#include "desktop/connection/http/http_client.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "desktop/api/futures.h"
#include "desktop/connection/http/http_message.h"
#include "desktop/core/log_categories.h"

namespace halvorune::desktop::api {
namespace {

// What a connection may hold that has not been read yet. Past it, the socket reads nothing more from the
// system until we have taken some.
constexpr qint64 read_ahead_bytes = 256 * 1024;
constexpr int most_redirects = 10;
constexpr std::size_t most_idle_connections = 4;
// Well within the time that servers keep an idle connection open.
constexpr std::chrono::seconds idle_connection_life{30};

QString origin_of(const QUrl& url) {
    const bool secure = url.scheme() == u"https";
    return QString("%1://%2:%3")
        .arg(url.scheme(), url.host().toLower(), QString::number(url.port(secure ? 443 : 80)));
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_own_header(QByteArrayView name) {
    for (const QByteArrayView own : {"Host", "Content-Length", "Transfer-Encoding", "Connection"}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

Result<QByteArray> request_bytes(const HttpRequest& request) {
    if (!is_token(request.verb))
        return ApiError{.code = "bad_request", .message = "The method isn't a token"};
    QByteArray bytes = request.verb + ' ' + request_target(request.url) +
                       " HTTP/1.1\r\nHost: " + host_header(request.url) + "\r\n";
    for (const auto& [name, value] : request.headers) {
        if (!is_sendable_header(name, value)) {
            return ApiError{
                .code = "bad_request",
                .message = QString("The header %1 can't be sent as it is").arg(QString::fromLatin1(name))};
        }
        if (!is_own_header(name)) bytes += name + ": " + value + "\r\n";
    }
    // A request that may carry a body says that it carries none.
    const bool may_carry = request.verb == "POST" || request.verb == "PUT" || request.verb == "PATCH";
    if (request.body || may_carry) {
        bytes += "Content-Length: " + QByteArray::number(request.body ? request.body->size() : 0) + "\r\n";
    }
    return bytes + "\r\n" + request.body.value_or(QByteArray());
}

ApiError network_error(const QString& message) {
    return {.code = "network", .message = message};
}

}  // namespace

// One request, its redirects, and the answer. It takes a connection, and gives it back to the client when
// the answer leaves it fit for another request.
class HttpClient::Exchange final : public QObject {
public:
    Exchange(HttpClient& client, HttpRequest request, AnswerLimits limits)
        : QObject(&client),
          client_(client),
          request_(std::move(request)),
          origin_(request_.url),
          limits_(limits) {
        deadline_.setSingleShot(true);
        stall_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] {
            conclude(network_error(QString("No whole answer within %1 ms").arg(limits_.deadline_ms)));
        });
        connect(&stall_, &QTimer::timeout, this, [this] {
            conclude(network_error(QString("Nothing moved for %1 ms").arg(limits_.transfer_timeout_ms)));
        });
    }

    ~Exchange() override { let_go(false); }

    QFuture<Result<HttpAnswer>> start() {
        const QFuture<Result<HttpAnswer>> future = promise_.future();
        deadline_.start(limits_.deadline_ms);
        send(true);
        return future;
    }

private:
    void send(bool may_reuse) {
        const bool secure = request_.url.scheme() == u"https";
        if ((!secure && request_.url.scheme() != u"http") || request_.url.host().isEmpty()) {
            conclude(network_error(QString("No HTTP address: %1").arg(request_.url.toDisplayString())));
            return;
        }
        Result<QByteArray> bytes = request_bytes(request_);
        if (!bytes) {
            conclude(bytes.error());
            return;
        }
        reader_.emplace(AnswerReader::Limits{.most_body_bytes = limits_.most_body_bytes,
                                             .partial_body = limits_.partial_body,
                                             .bodiless = request_.verb == "HEAD"});
        unsent_ = std::move(*bytes);
        stall_.start(limits_.transfer_timeout_ms);

        QSslSocket* const kept = may_reuse ? client_.take_connection(origin_of(request_.url)) : nullptr;
        socket_ = kept ? kept : new QSslSocket;
        socket_->setParent(this);
        reused_ = kept != nullptr;
        connect(socket_, &QSslSocket::connected, this, [this] {
            if (socket_->mode() == QSslSocket::UnencryptedMode) write_request();
        });
        connect(socket_, &QSslSocket::encrypted, this, &Exchange::write_request);
        connect(socket_, &QSslSocket::bytesWritten, this, [this] { stall_.start(); });
        connect(socket_, &QSslSocket::readyRead, this, &Exchange::read_answer);
        connect(socket_, &QSslSocket::disconnected, this, &Exchange::on_ended);
        // TLS's own end tells a whole stream from one cut on its way. Qt's OpenSSL backend reports it as an
        // alert; its Schannel backend, which reports no alerts, answers it with its own end before it reports
        // the close, so that the socket is no longer connected when the error comes. A cut connection is
        // reported while the socket still counts as connected.
        tls_ended_ = false;
        connect(socket_, &QSslSocket::alertReceived, this,
                [this](QSsl::AlertLevel, QSsl::AlertType type, const QString&) {
                    if (type == QSsl::AlertType::CloseNotify) tls_ended_ = true;
                });
        // Also while the socket still counts as connected: after TLS's own end, which a server may send
        // and then wait for ours, or a record that can't be read, nothing more comes on it.
        connect(socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError &&
                socket_->state() != QAbstractSocket::ConnectedState)
                tls_ended_ = true;
            error_ = socket_->errorString();
            on_ended();
        });
        connect(socket_, &QSslSocket::sslErrors, this, [](const QList<QSslError>& errors) {
            QStringList reasons;
            for (const QSslError& error : errors) reasons.push_back(error.errorString());
            qCWarning(log_api, "the server's certificate is refused: %s", qUtf8Printable(reasons.join("; ")));
        });

        if (reused_) {
            write_request();
            return;
        }
        socket_->setReadBufferSize(read_ahead_bytes);
        const quint16 port = request_.url.port(secure ? 443 : 80);
        if (secure) {
            socket_->connectToHostEncrypted(request_.url.host(), port);
        } else {
            socket_->connectToHost(request_.url.host(), port);
        }
    }

    void write_request() {
        stall_.start();
        socket_->write(std::exchange(unsent_, {}));
    }

    void read_answer() {
        while (socket_ && socket_->bytesAvailable() > 0) {
            const QByteArray bytes = socket_->read(read_ahead_bytes);
            stall_.start();
            const qsizetype taken = reader_->read(bytes);
            if (reader_->outcome() != AnswerReader::Outcome::reading) {
                on_answer(taken == bytes.size());
                return;
            }
        }
    }

    void on_ended() {
        if (!socket_) return;
        const QPointer<Exchange> alive(this);
        read_answer();  // What came before the end, which may conclude, and the continuation destroy this.
        if (!alive || !socket_) return;
        reader_->end(request_.url.scheme() != u"https" || tls_ended_);
        on_answer(true);
    }

    // `clean`: nothing came after the answer's end.
    void on_answer(bool clean) {
        using enum AnswerReader::Outcome;
        const AnswerReader& reader = *reader_;
        const int status = reader.status();
        switch (reader.outcome()) {
            case reading: return;
            case too_big:
                conclude(ApiError{
                    .status = status,
                    .code = "bad_response",
                    .message = QString("The response is larger than %1 bytes").arg(limits_.most_body_bytes)});
                return;
            case malformed:
                // No HTTP answer: what the network gave, as for any connection that fails, and as likely
                // to be a proxy's or a cut connection's doing as the service's.
                conclude(network_error("The answer isn't HTTP/1.1"));
                return;
            case cut:
                if (reused_ && !reader.has_begun() && !retried_) {
                    // The server had closed the kept connection, or closed it before it read the request.
                    retried_ = true;
                    let_go(false);
                    send(false);
                } else if (status == http_status::no_answer ||
                           (http_status::is_success(status) && !limits_.partial_body)) {
                    conclude(network_error(error_.isEmpty() ? "The connection ended before the answer did"
                                                            : error_));
                } else {
                    conclude(answer());
                }
                return;
            case done: break;
        }

        let_go(clean && reader.keeps_connection());
        const QByteArray location = reader.header("Location");
        if (!is_redirect(status) || location.isEmpty()) {
            conclude(answer());
            return;
        }
        const QUrl target = request_.url.resolved(QUrl::fromEncoded(location));
        if (!target.isValid() || !same_origin(origin_, target)) {
            HttpAnswer away = answer();
            away.body.clear();
            away.redirected_to = target;
            conclude(std::move(away));
        } else if (++redirects_ > most_redirects) {
            conclude(network_error("Too many redirects"));
        } else {
            follow(target, status);
        }
    }

    // Only 307 and 308 keep the method and the body; any other redirect is followed with GET (HEAD stays
    // HEAD), as most clients do.
    void follow(const QUrl& target, int status) {
        request_.url = target;
        if (status != 307 && status != 308 && request_.verb != "HEAD") {
            request_.verb = "GET";
            request_.body.reset();
            std::erase_if(request_.headers, [](const auto& header) {
                return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
            });
        }
        send(true);
    }

    HttpAnswer answer() const {
        return {.status = reader_->status(),
                .body = reader_->body(),
                .request_id = QString::fromUtf8(reader_->header("X-Request-Id"))};
    }

    // Gives the connection back to the client, or closes it.
    void let_go(bool keep) {
        if (!socket_) return;
        QSslSocket* const socket = std::exchange(socket_, nullptr);
        socket->disconnect(this);
        if (keep && socket->state() == QAbstractSocket::ConnectedState) {
            client_.keep_connection(origin_of(request_.url), socket);
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }

    void conclude(Result<HttpAnswer> result) {
        deadline_.stop();
        stall_.stop();
        let_go(false);
        deleteLater();
        // Last: the continuation may destroy the client, and this with it.
        const Promise<Result<HttpAnswer>> promise = promise_;
        promise.resolve(std::move(result));
    }

    HttpClient& client_;
    HttpRequest request_;
    const QUrl origin_;
    const AnswerLimits limits_;
    Promise<Result<HttpAnswer>> promise_;
    QTimer deadline_;
    QTimer stall_;
    QSslSocket* socket_ = nullptr;
    QByteArray unsent_;  // Until the socket is connected.
    std::optional<AnswerReader> reader_;
    QString error_;  // The socket's, once it has failed.
    bool tls_ended_ = false;
    bool reused_ = false;
    bool retried_ = false;
    int redirects_ = 0;
};

QFuture<Result<HttpAnswer>> HttpClient::send(HttpRequest request, AnswerLimits limits) {
    return (new Exchange(*this, std::move(request), limits))->start();
}

QSslSocket* HttpClient::take_connection(const QString& origin) {
    // The newest first: the server is the likeliest to have kept it.
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
        if (it->origin != origin) continue;
        QSslSocket* const socket = it->socket;
        const bool fresh = it->idle.elapsed() < std::chrono::milliseconds(idle_connection_life).count() &&
                           socket->state() == QAbstractSocket::ConnectedState;
        idle_.erase(std::next(it).base());
        socket->disconnect(this);
        if (fresh) return socket;
        socket->abort();
        socket->deleteLater();
        return take_connection(origin);
    }
    return nullptr;
}

void HttpClient::keep_connection(const QString& origin, QSslSocket* socket) {
    socket->setParent(this);
    // A server says nothing on a connection that waits for a request, except that it closes it.
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { drop_connection(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] { drop_connection(socket); });
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket] { drop_connection(socket); });
    QElapsedTimer idle;
    idle.start();
    idle_.push_back({.origin = origin, .socket = socket, .idle = idle});
    if (idle_.size() > most_idle_connections) drop_connection(idle_.front().socket);
}

void HttpClient::drop_connection(QSslSocket* socket) {
    std::erase_if(idle_, [socket](const IdleConnection& idle) { return idle.socket == socket; });
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

}  // namespace halvorune::desktop::api
