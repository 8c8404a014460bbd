#include "desktop/connection/http/exchange.h"

#include <QNetworkCookie>
#include <QPointer>
#include <QSslSocket>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>

#include "desktop/connection/http/answer_budget.h"
#include "desktop/connection/http/http_client.h"

namespace halvorune::desktop::api {
namespace {

// What a connection may hold that has not been read yet. Past it, the socket reads nothing more from the
// system until we have taken some.
constexpr qint64 read_ahead_bytes = 256 * 1024;
// A body's bytes in pieces of at least this, among others, are read straight into it.
constexpr qint64 straight_read_bytes = 4 * 1024;
constexpr int most_redirects = 50;  // As many as Qt's manager follows.
// A request that must not go twice goes only on a connection that answered this recently: far less than
// the shortest time for which common servers keep an idle connection (5 s for Apache's and Node's), so that
// the server does not close it as the request arrives.
constexpr std::chrono::seconds fresh_for_once_only{2};
constexpr int proxy_authentication_required = 407;
constexpr std::chrono::seconds abandoned_answer_life{1};

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

ApiError network_error(const QString& message) {
    return {.code = "network", .message = message};
}

}  // namespace

Exchange::Exchange(HttpClient& client, HttpRequest request, AnswerLimits limits)
    : QObject(&client),
      client_(client),
      request_(std::move(request)),
      origin_(request_.url),
      limits_(limits) {}

// The two timers are the exchange's own, not objects of their own: a call makes one exchange, and a kept
// connection makes its calls that fast. Each runs once.
void Exchange::timerEvent(QTimerEvent* event) {
    if (event->timerId() == deadline_.timerId()) {
        deadline_.stop();
        conclude(network_error(QString("No whole answer within %1 ms").arg(limits_.deadline_ms)));
    } else if (event->timerId() == stall_.timerId()) {
        stall_.stop();
        // Restarted only once it runs out, rather than at each move, which happens at every read and write.
        if (const qint64 quiet = last_moved_.elapsed(); quiet < limits_.transfer_timeout_ms) {
            stall_.start(static_cast<int>(limits_.transfer_timeout_ms - quiet), this);
            return;
        }
        conclude(network_error(QString("Nothing moved for %1 ms").arg(limits_.transfer_timeout_ms)));
    } else {
        QObject::timerEvent(event);
    }
}

void Exchange::start_deadline(std::chrono::milliseconds in) {
    deadline_at_.setRemainingTime(in);
    deadline_.start(static_cast<int>(in.count()), this);
}

Exchange::~Exchange() {
    answer_budget().release(this);
    let_go(false);
}

QFuture<Result<HttpAnswer>> Exchange::start() {
    const QFuture<Result<HttpAnswer>> future = promise_.future();
    cancel_watch_ = when_cancelled(this, future, [this] {
        cancel_watch_ = nullptr;
        abandon();
    });
    start_deadline(std::chrono::milliseconds(limits_.deadline_ms));
    send(true);
    return future;
}

void Exchange::acquire(bool turn) {
    const QString& route = route_key_;
    waiting_ = false;
    if (concluded_) {
        if (turn) client_.pool_.serve_next(route);
        return;
    }
    if (!turn && client_.pool_.has_waiting(route)) {
        wait_for_connection(false);
        return;
    }
    const auto fresh_within = is_idempotent(request_.verb)
                                  ? std::chrono::milliseconds(ConnectionPool::idle_life)
                                  : std::chrono::milliseconds(fresh_for_once_only);
    if (QSslSocket* const kept = may_reuse_ ? client_.pool_.take(route, fresh_within) : nullptr) {
        counted_ = true;
        use(kept, true);
        return;
    }
    if (!client_.pool_.may_open(route)) {
        wait_for_connection(turn);
        return;
    }
    counted_ = true;
    dial();
}

void Exchange::start_stall() {
    last_moved_.start();
    stall_.start(limits_.transfer_timeout_ms, this);
}

void Exchange::moved() {
    last_moved_.start();
    if (!stall_.isActive()) stall_.start(limits_.transfer_timeout_ms, this);
}

// Only the deadline bounds the wait: the server is not the one that stalls.
void Exchange::wait_for_connection(bool first) {
    stall_.stop();
    client_.pool_.wait(route_key_, *this, first);
    waiting_ = true;
}

void Exchange::dial() {
    start_stall();
    Dialer::Callbacks callbacks{.ready = [this](QSslSocket* socket) { on_dialled(socket); },
                                .failed =
                                    [this](const QString& message) {
                                        if (dialer_) conclude(network_error(message));
                                    },
                                .proxy_authentication_required =
                                    [this](const QNetworkProxy& proxy, QAuthenticator* authenticator) {
                                        emit client_.proxy_authentication_required(proxy, authenticator);
                                    }};
    dialer_ = new Dialer(route_, {.read_buffer_bytes = read_ahead_bytes}, client_.resolver_,
                         *client_.sessions_, std::move(callbacks), this);
    dialer_->start();
}

void Exchange::on_dialled(QSslSocket* socket) {
    if (!dialer_) {  // Let go of meanwhile.
        socket->abort();
        socket->deleteLater();
        return;
    }
    std::exchange(dialer_, nullptr)->deleteLater();
    // A request goes out whole at once, as libcurl's do: never behind the server's delayed acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    use(socket, false);
}

void Exchange::send(bool may_reuse) {
    const bool secure = request_.url.scheme() == u"https";
    if ((!secure && request_.url.scheme() != u"http") || request_.url.host().isEmpty()) {
        conclude(network_error(QString("No HTTP address: %1").arg(request_.url.toDisplayString())));
        return;
    }
    const HttpClient::KnownRoute* const route = client_.route_for(request_.url);
    if (!route) {
        conclude(network_error(QString("No proxy can carry a request to %1").arg(request_.url.host())));
        return;
    }
    route_ = route->route;
    route_key_ = route->key;
    Result<QByteArray> bytes = request_bytes(request_, route_, client_.proxy_authorization(route_),
                                             client_.cookies_.cookiesForUrl(request_.url));
    if (!bytes) {
        conclude(bytes.error());
        return;
    }
    reader_.emplace(AnswerReader::Limits{.most_body_bytes = limits_.most_body_bytes,
                                         .partial_body = limits_.partial_body,
                                         .bodiless = request_.verb == "HEAD"});
    // Until its answer comes, it holds nothing, and others' answers read before its own.
    answer_budget().release(this);
    unsent_ = std::move(*bytes);
    may_reuse_ = may_reuse;
    acquire(false);
}

void Exchange::use(QSslSocket* socket, bool reused) {
    socket_ = socket;
    socket_->setParent(this);
    reused_ = reused;
    ended_ = false;
    tls_ended_ = false;
    if (!reused) watch(socket_);
    write_request();
}

// A connection's signals are connected once, for its life, and go to the exchange that uses it, or else to
// the pool that keeps it: a server says nothing on a connection that waits for a request, except that it
// closes it.
void Exchange::watch(QSslSocket* socket) {
    ConnectionPool& pool = client_.pool_;
    const auto user = [socket]() -> Exchange* {
        auto* const exchange = dynamic_cast<Exchange*>(socket->parent());
        return exchange && exchange->socket_ == socket ? exchange : nullptr;
    };
    const auto or_drop = [&pool, route = route_key_, socket, user](auto handle) {
        return [&pool, route, socket, user, handle](auto&&...) {
            if (Exchange* const exchange = user())
                handle(*exchange);
            else
                pool.drop(route, socket);
        };
    };
    connect(socket, &QSslSocket::bytesWritten, &pool, [user] {
        if (Exchange* const exchange = user()) exchange->moved();
    });
    connect(socket, &QSslSocket::readyRead, &pool,
            or_drop([](Exchange& exchange) { exchange.read_answer(); }));
    connect(socket, &QSslSocket::disconnected, &pool,
            or_drop([](Exchange& exchange) { exchange.on_ended(); }));
    // TLS's own end tells a whole stream from one cut on its way. Qt's OpenSSL backend reports it as an
    // alert; its Schannel backend, which reports no alerts, answers it with its own end before it reports
    // the close, so that the socket is no longer connected when the error comes. A cut connection is
    // reported while the socket still counts as connected.
    connect(socket, &QSslSocket::alertReceived, &pool,
            [user](QSsl::AlertLevel, QSsl::AlertType type, const QString&) {
                Exchange* const exchange = user();
                if (exchange && type == QSsl::AlertType::CloseNotify) exchange->tls_ended_ = true;
            });
    // Also while the socket still counts as connected: after TLS's own end, which a server may send
    // and then wait for ours, or a record that can't be read, nothing more comes on it.
    connect(socket, &QSslSocket::errorOccurred, &pool, [socket, or_drop](QAbstractSocket::SocketError error) {
        or_drop([error, socket](Exchange& exchange) {
            if (error == QAbstractSocket::RemoteHostClosedError &&
                socket->state() != QAbstractSocket::ConnectedState)
                exchange.tls_ended_ = true;
            exchange.error_ = socket->errorString();
            exchange.on_ended();
        })();
    });
}

void Exchange::write_request() {
    start_stall();
    socket_->write(std::exchange(unsent_, {}));
}

void Exchange::read_answer() {
    while (socket_ && socket_->bytesAvailable() > 0) {
        if (!answer_budget().may_read(this)) {
            // The system's buffer holds the rest meanwhile; the server is not the one that stalls.
            stall_.stop();
            if (std::exchange(over_budget_, true)) return;
            answer_budget().wait([alive = QPointer<Exchange>(this)] {
                if (alive) alive->over_budget_ = false;
                if (alive && alive->socket_) {
                    alive->start_stall();
                    alive->read_answer();
                }
            });
            return;
        }
        const bool took_all = read_some();
        moved();
        answer_budget().hold(this, route_key_, reader_->body().size());
        if (reader_->outcome() != AnswerReader::Outcome::reading) {
            // What follows the answer, in this read or still in the socket, is no answer of ours.
            on_answer(took_all && socket_->bytesAvailable() == 0);
            return;
        }
    }
    // The socket keeps what it had read when the server closed, also while this waits for room, and the
    // answer ends only once that is read too.
    if (socket_ && ended_) {
        reader_->end(request_.url.scheme() != u"https" || tls_ended_);
        on_answer(true);
    }
}

bool Exchange::read_some() {
    // A body goes from the socket's buffer straight into its place, unless it is small pieces between
    // others, as small chunks are.
    const qint64 available = socket_->bytesAvailable();
    if (const qint64 straight = std::min(reader_->body_wanted(), available);
        straight > 0 && (straight == available || straight >= straight_read_bytes)) {
        reader_->read_body_from(*socket_, straight);
        return true;
    }
    // As much as the socket holds, which is often one block of its buffer, taken without a copy.
    const QByteArray bytes = socket_->read(std::min(available, read_ahead_bytes));
    return reader_->read(bytes) == bytes.size();
}

void Exchange::on_ended() {
    if (!socket_ || std::exchange(ended_, true)) return;
    read_answer();
}

void Exchange::on_answer(bool clean) {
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
            if (reused_ && !reader.has_begun() && !retried_ && is_idempotent(request_.verb)) {
                // The server had closed the kept connection, or closed it before it read the request.
                retried_ = true;
                let_go(false);
                send(false);
            } else if (status == http_status::no_answer ||
                       (http_status::is_success(status) && !limits_.partial_body)) {
                conclude(
                    network_error(error_.isEmpty() ? "The connection ended before the answer did" : error_));
            } else {
                conclude(answer());
            }
            return;
        case done: break;
    }

    take_cookies(reader.head());
    let_go(clean && reader.keeps_connection());
    if (status == proxy_authentication_required && route_.forward && !asked_proxy_ &&
        client_.answer_proxy(route_, reader.header("Proxy-Authenticate"))) {
        asked_proxy_ = true;
        send(true);
        return;
    }
    const QByteArray location = reader.header("Location");
    if (!is_redirect(status) || location.isEmpty()) {
        conclude(answer());
        return;
    }
    const QUrl target = request_.url.resolved(QUrl::fromEncoded(location));
    if (!target.isValid() || !may_follow(target)) {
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

void Exchange::take_cookies(const QList<QByteArray>& head) {
    for (const QByteArray& line : head) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.first(colon).trimmed().compare("Set-Cookie", Qt::CaseInsensitive) != 0)
            continue;
        client_.cookies_.setCookiesFromUrl(QNetworkCookie::parseCookies(line.sliced(colon + 1).trimmed()),
                                           request_.url);
    }
}

bool Exchange::may_follow(const QUrl& target) const {
    if (same_origin(origin_, target)) return true;
    const bool less_safe = request_.url.scheme() == u"https" && target.scheme() != u"https";
    return request_.follows_other_origins && !less_safe;
}

void Exchange::follow(const QUrl& target, int status) {
    request_.url = target;
    const bool to_get = (status == 303 && request_.verb != "HEAD") ||
                        ((status == 301 || status == 302) && request_.verb == "POST");
    if (to_get) {
        request_.verb = "GET";
        request_.body.reset();
        std::erase_if(request_.headers, [](const auto& header) {
            return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
    }
    send(true);
}

HttpAnswer Exchange::answer() const {
    return {.status = reader_->status(),
            .body = reader_->body(),
            .request_id = QString::fromUtf8(reader_->header("X-Request-Id"))};
}

void Exchange::let_go(bool keep) {
    if (dialer_) std::exchange(dialer_, nullptr)->deleteLater();
    if (waiting_) client_.pool_.stop_waiting(route_key_, *this);
    waiting_ = false;
    QSslSocket* const socket = std::exchange(socket_, nullptr);
    if (socket && keep && socket->state() == QAbstractSocket::ConnectedState) {
        counted_ = false;
        client_.pool_.keep(route_key_, socket);
        return;
    }
    if (socket) {
        socket->abort();
        socket->deleteLater();
    }
    if (std::exchange(counted_, false)) client_.pool_.closed(route_key_);
}

// Nobody waits for the answer any more. One that has begun is read on for a moment, so that its connection
// may serve the next request; any other request gives up its place in the queue, or its connection.
void Exchange::abandon() {
    if (concluded_) return;
    if (socket_ && reader_ && reader_->has_begun()) {
        // Not for longer than a new connection would take, nor for an answer that never ends.
        if (deadline_at_.remainingTimeAsDuration() > abandoned_answer_life)
            start_deadline(abandoned_answer_life);
        return;
    }
    end();
}

// Stops its timers, gives up its connection and its place in the budget, and goes once control is back.
void Exchange::end() {
    concluded_ = true;
    deadline_.stop();
    stall_.stop();
    let_go(false);
    answer_budget().release(this);
    deleteLater();
}

void Exchange::conclude(Result<HttpAnswer> result) {
    end();
    // It would hear of the result too, some time later, for nothing.
    delete std::exchange(cancel_watch_, nullptr);
    // Last: the continuation may destroy the client, and this with it.
    const Promise<Result<HttpAnswer>> promise = promise_;
    promise.resolve(std::move(result));
}

}  // namespace halvorune::desktop::api
