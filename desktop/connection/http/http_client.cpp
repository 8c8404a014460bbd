#include "desktop/connection/http/http_client.h"

#include <QAuthenticator>
#include <QLocale>
#include <QNetworkCookie>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>

#include "desktop/api/futures.h"
#include "desktop/connection/http/http_message.h"
#include "desktop/core/log_categories.h"
#include "platform/user_agent.h"

namespace halvorune::desktop::api {
namespace {

// What a connection may hold that has not been read yet. Past it, the socket reads nothing more from the
// system until we have taken some.
constexpr qint64 read_ahead_bytes = 256 * 1024;
constexpr int most_redirects = 50;  // As many as Qt's manager follows.
constexpr std::size_t most_idle_connections = 4;
// Well within the time that servers keep an idle connection open.
constexpr std::chrono::seconds idle_connection_life{30};
// A request that must not go twice goes only on a connection that answered this recently: far less than
// the shortest time for which common servers keep an idle connection (5 s for Apache's and Node's), so that
// the server does not close it as the request arrives.
constexpr std::chrono::seconds fresh_for_once_only{2};

// The answers in flight, in the order in which they began to hold bytes. UI thread only.
class AnswerBudget {
public:
    qint64 limit = HttpClient::default_answer_budget;
    qint64 held = 0;

    bool may_read(const void* reader) const {
        return held < limit || (!holders_.empty() && holders_.front().first == reader);
    }

    void hold(const void* reader, qint64 bytes) {
        const auto it = std::ranges::find(holders_, reader, &Holder::first);
        if (it == holders_.end()) {
            if (bytes > 0) holders_.emplace_back(reader, bytes);
            held += bytes;
        } else {
            const qint64 before = std::exchange(it->second, bytes);
            held += bytes - before;
            if (bytes < before) wake();  // A redirect's answer begins anew.
        }
    }

    void release(const void* reader) {
        const auto it = std::ranges::find(holders_, reader, &Holder::first);
        if (it == holders_.end()) return;
        held -= it->second;
        holders_.erase(it);
        wake();
    }

    void wait(std::function<void()> resume) { waiting_.push_back(std::move(resume)); }

private:
    using Holder = std::pair<const void*, qint64>;

    // Each tries again once the present call is over; all but one may have to wait again.
    void wake() {
        for (auto& resume : std::exchange(waiting_, {})) QTimer::singleShot(0, std::move(resume));
    }

    std::vector<Holder> holders_;
    std::vector<std::function<void()>> waiting_;
};

AnswerBudget& budget() {
    static auto* const budget = new AnswerBudget;
    return *budget;
}

// RFC 9110, section 9.2.2: what may be sent twice with the same effect as once.
bool is_idempotent(QByteArrayView verb) {
    for (const QByteArrayView idempotent : {"GET", "HEAD", "OPTIONS", "TRACE", "PUT", "DELETE"}) {
        if (verb == idempotent) return true;
    }
    return false;
}

bool has_header(const HttpRequest& request, QByteArrayView name) {
    return std::ranges::any_of(request.headers, [name](const auto& header) {
        return name.compare(header.first, Qt::CaseInsensitive) == 0;
    });
}

// What Qt's manager sent: the system's language first, then English, then any.
QByteArray accept_language() {
    const QString system = QLocale::system().name().replace('_', '-');
    if (system == u"C") return "en,*";
    if (system.startsWith(u"en-")) return (system + ",*").toLatin1();
    return (system + ",en,*").toLatin1();
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_own_header(QByteArrayView name) {
    for (const QByteArrayView own :
         {"Host", "Content-Length", "Transfer-Encoding", "Connection", "Proxy-Authorization"}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// `proxy_authorization`: for a proxy that takes whole requests, which have the absolute form.
Result<QByteArray> request_bytes(const HttpRequest& request, const Route& route,
                                 const QByteArray& proxy_authorization,
                                 const QList<QNetworkCookie>& cookies) {
    if (!is_token(request.verb))
        return ApiError{.code = "bad_request", .message = "The method isn't a token"};
    const QByteArray target = route.forward ? request.url.scheme().toLatin1() + "://" +
                                                  host_header(request.url) + request_target(request.url)
                                            : request_target(request.url);
    QByteArray bytes =
        request.verb + ' ' + target + " HTTP/1.1\r\nHost: " + host_header(request.url) + "\r\n";
    if (!has_header(request, "User-Agent")) bytes += "User-Agent: " + platform::user_agent() + "\r\n";
    if (!has_header(request, "Accept-Language")) bytes += "Accept-Language: " + accept_language() + "\r\n";
    if (route.forward && !proxy_authorization.isEmpty())
        bytes += "Proxy-Authorization: " + proxy_authorization + "\r\n";
    if (!cookies.isEmpty() && !has_header(request, "Cookie")) {
        QByteArrayList pairs;
        for (const QNetworkCookie& cookie : cookies)
            pairs.push_back(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        // A server's text goes back only as one line of its own.
        if (const QByteArray value = pairs.join("; "); is_sendable_header("Cookie", value))
            bytes += "Cookie: " + value + "\r\n";
    }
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

    ~Exchange() override {
        budget().release(this);
        let_go(false);
    }

    QFuture<Result<HttpAnswer>> start() {
        const QFuture<Result<HttpAnswer>> future = promise_.future();
        deadline_.start(limits_.deadline_ms);
        send(true);
        return future;
    }

    // Takes a kept connection, opens one, or waits for one. `turn`: the client calls, as one has been kept
    // or closed, and this was the first to wait.
    void acquire(bool turn) {
        const QString route = route_.key();
        waiting_ = false;
        if (concluded_) {
            if (turn) client_.serve_next(route);
            return;
        }
        if (!turn && client_.has_waiting(route)) {
            client_.wait(route, *this, false);
            waiting_ = true;
            return;
        }
        const auto fresh_within = is_idempotent(request_.verb)
                                      ? std::chrono::milliseconds(idle_connection_life)
                                      : std::chrono::milliseconds(fresh_for_once_only);
        if (QSslSocket* const kept = may_reuse_ ? client_.take_connection(route, fresh_within) : nullptr) {
            counted_ = true;
            use(kept, true);
            return;
        }
        if (!client_.may_open(route)) {
            client_.wait(route, *this, turn);
            waiting_ = true;
            return;
        }
        counted_ = true;
        dial();
    }

private:
    void dial() {
        stall_.start(limits_.transfer_timeout_ms);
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

    void on_dialled(QSslSocket* socket) {
        if (!dialer_) {  // Let go of meanwhile.
            socket->abort();
            socket->deleteLater();
            return;
        }
        std::exchange(dialer_, nullptr)->deleteLater();
        use(socket, false);
    }

    void send(bool may_reuse) {
        const bool secure = request_.url.scheme() == u"https";
        if ((!secure && request_.url.scheme() != u"http") || request_.url.host().isEmpty()) {
            conclude(network_error(QString("No HTTP address: %1").arg(request_.url.toDisplayString())));
            return;
        }
        const std::optional<Route> route = route_for(request_.url);
        if (!route) {
            conclude(network_error(QString("No proxy can carry a request to %1").arg(request_.url.host())));
            return;
        }
        route_ = *route;
        Result<QByteArray> bytes = request_bytes(request_, route_, client_.proxy_authorization(route_),
                                                 client_.cookies_.cookiesForUrl(request_.url));
        if (!bytes) {
            conclude(bytes.error());
            return;
        }
        reader_.emplace(AnswerReader::Limits{.most_body_bytes = limits_.most_body_bytes,
                                             .partial_body = limits_.partial_body,
                                             .bodiless = request_.verb == "HEAD"});
        budget().hold(this, 0);
        unsent_ = std::move(*bytes);
        may_reuse_ = may_reuse;
        acquire(false);
    }

    void use(QSslSocket* socket, bool reused) {
        socket_ = socket;
        socket_->setParent(this);
        reused_ = reused;
        ended_ = false;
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
        write_request();
    }

    void write_request() {
        stall_.start(limits_.transfer_timeout_ms);
        socket_->write(std::exchange(unsent_, {}));
    }

    void read_answer() {
        while (socket_ && socket_->bytesAvailable() > 0) {
            if (!budget().may_read(this)) {
                // The system's buffer holds the rest meanwhile; the server is not the one that stalls.
                stall_.stop();
                if (std::exchange(over_budget_, true)) return;
                budget().wait([alive = QPointer<Exchange>(this)] {
                    if (alive) alive->over_budget_ = false;
                    if (alive && alive->socket_) {
                        alive->stall_.start(alive->limits_.transfer_timeout_ms);
                        alive->read_answer();
                    }
                });
                return;
            }
            const QByteArray bytes = socket_->read(read_ahead_bytes);
            stall_.start();
            const qsizetype taken = reader_->read(bytes);
            budget().hold(this, reader_->body().size());
            if (reader_->outcome() != AnswerReader::Outcome::reading) {
                // What follows the answer, in this read or still in the socket, is no answer of ours.
                on_answer(taken == bytes.size() && socket_->bytesAvailable() == 0);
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

    void on_ended() {
        if (!socket_ || std::exchange(ended_, true)) return;
        read_answer();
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
                if (reused_ && !reader.has_begun() && !retried_ && is_idempotent(request_.verb)) {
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

    // The jar takes only what the answer's address may set.
    void take_cookies(const QList<QByteArray>& head) {
        for (const QByteArray& line : head) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || line.first(colon).trimmed().compare("Set-Cookie", Qt::CaseInsensitive) != 0)
                continue;
            client_.cookies_.setCookiesFromUrl(QNetworkCookie::parseCookies(line.sliced(colon + 1).trimmed()),
                                               request_.url);
        }
    }

    bool may_follow(const QUrl& target) const {
        if (same_origin(origin_, target)) return true;
        const bool less_safe = request_.url.scheme() == u"https" && target.scheme() != u"https";
        return request_.follows_other_origins && !less_safe;
    }

    // 307 and 308 keep the method and the body; 303 asks for the result with GET (HEAD stays HEAD), and 301
    // and 302 turn only POST into GET, as RFC 9110 (section 15.4) allows and clients do.
    void follow(const QUrl& target, int status) {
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

    HttpAnswer answer() const {
        return {.status = reader_->status(),
                .body = reader_->body(),
                .request_id = QString::fromUtf8(reader_->header("X-Request-Id"))};
    }

    // Gives the connection back to the client, or closes it, and its place with it.
    void let_go(bool keep) {
        if (dialer_) std::exchange(dialer_, nullptr)->deleteLater();
        if (waiting_) client_.stop_waiting(route_.key(), *this);
        waiting_ = false;
        QSslSocket* const socket = std::exchange(socket_, nullptr);
        if (socket) socket->disconnect(this);
        if (socket && keep && socket->state() == QAbstractSocket::ConnectedState) {
            counted_ = false;
            client_.keep_connection(route_.key(), socket);
            return;
        }
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
        if (std::exchange(counted_, false)) client_.closed(route_.key());
    }

    void conclude(Result<HttpAnswer> result) {
        concluded_ = true;
        deadline_.stop();
        stall_.stop();
        let_go(false);
        budget().release(this);
        deleteLater();
        // Last: the continuation may destroy the client, and this with it.
        const Promise<Result<HttpAnswer>> promise = promise_;
        promise.resolve(std::move(result));
    }

    static constexpr int proxy_authentication_required = 407;

    HttpClient& client_;
    HttpRequest request_;
    const QUrl origin_;
    const AnswerLimits limits_;
    Promise<Result<HttpAnswer>> promise_;
    QTimer deadline_;
    QTimer stall_;
    Route route_;
    Dialer* dialer_ = nullptr;
    QSslSocket* socket_ = nullptr;
    QByteArray unsent_;  // Until the socket is connected.
    std::optional<AnswerReader> reader_;
    QString error_;  // The socket's, once it has failed.
    bool may_reuse_ = true;
    bool counted_ = false;  // It holds one of the route's places, for a connection open or opening.
    bool waiting_ = false;
    bool concluded_ = false;
    bool over_budget_ = false;  // It waits for others' answers to leave room.
    bool tls_ended_ = false;
    bool ended_ = false;  // The server has closed the connection.
    bool reused_ = false;
    bool retried_ = false;
    bool asked_proxy_ = false;
    int redirects_ = 0;
};

HttpClient::HttpClient(QObject* parent) : QObject(parent), sessions_(new TlsSessions(this)) {}

HttpClient::~HttpClient() {
    // Before the pools go: each gives its place back as it goes.
    destroying_ = true;
    const QObjectList children = this->children();
    for (QObject* child : children) delete dynamic_cast<Exchange*>(child);
}

QFuture<Result<HttpAnswer>> HttpClient::send(HttpRequest request, AnswerLimits limits) {
    return (new Exchange(*this, std::move(request), limits))->start();
}

qint64 HttpClient::answer_bytes_held() {
    return budget().held;
}

void HttpClient::set_answer_budget(qint64 bytes) {
    budget().limit = bytes;
}

QSslSocket* HttpClient::take_connection(const QString& route, std::chrono::milliseconds fresh_within) {
    Pool& pool = pools_[route];
    // The newest first: the server is the likeliest to have kept it.
    while (!pool.idle.empty()) {
        const IdleConnection newest = pool.idle.back();
        pool.idle.pop_back();
        --idle_count_;
        newest.socket->disconnect(this);
        const bool alive = newest.idle.elapsed() < std::chrono::milliseconds(idle_connection_life).count() &&
                           newest.socket->state() == QAbstractSocket::ConnectedState;
        if (alive && newest.idle.elapsed() < fresh_within.count()) return newest.socket;
        // Too old for this request: its place goes to a new one.
        newest.socket->abort();
        newest.socket->deleteLater();
        --pool.open;
        if (!alive) continue;
        return nullptr;
    }
    return nullptr;
}

bool HttpClient::may_open(const QString& route) {
    Pool& pool = pools_[route];
    // A kept connection that this request could not take gives its place up.
    if (pool.open >= most_connections_per_origin && !pool.idle.empty()) {
        drop_connection(route, pool.idle.front().socket);
    }
    if (pool.open >= most_connections_per_origin) return false;
    ++pool.open;
    return true;
}

bool HttpClient::has_waiting(const QString& route) {
    return std::ranges::any_of(pools_[route].waiting,
                               [](const QPointer<Exchange>& each) { return !each.isNull(); });
}

void HttpClient::wait(const QString& route, Exchange& exchange, bool first) {
    std::deque<QPointer<Exchange>>& waiting = pools_[route].waiting;
    if (first) {
        waiting.emplace_front(&exchange);
    } else {
        waiting.emplace_back(&exchange);
    }
}

void HttpClient::stop_waiting(const QString& route, Exchange& exchange) {
    std::erase(pools_[route].waiting, &exchange);
}

void HttpClient::keep_connection(const QString& route, QSslSocket* socket) {
    socket->setParent(this);
    // A server says nothing on a connection that waits for a request, except that it closes it.
    connect(socket, &QSslSocket::readyRead, this, [this, route, socket] { drop_connection(route, socket); });
    connect(socket, &QSslSocket::disconnected, this,
            [this, route, socket] { drop_connection(route, socket); });
    connect(socket, &QSslSocket::errorOccurred, this,
            [this, route, socket] { drop_connection(route, socket); });
    QElapsedTimer idle;
    idle.start();
    pools_[route].idle.push_back({.socket = socket, .idle = idle});
    ++idle_count_;
    if (idle_count_ > most_idle_connections) {
        // The one that has waited longest, whichever its route.
        const auto oldest = std::ranges::min_element(pools_, {}, [](const auto& each) {
            return each.second.idle.empty() ? std::numeric_limits<qint64>::max()
                                            : -each.second.idle.front().idle.elapsed();
        });
        drop_connection(oldest->first, oldest->second.idle.front().socket);
    }
    serve_next(route);
}

void HttpClient::drop_connection(const QString& route, QSslSocket* socket) {
    Pool& pool = pools_[route];
    if (std::erase_if(pool.idle, [socket](const IdleConnection& idle) { return idle.socket == socket; }) == 0)
        return;
    --idle_count_;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    closed(route);
}

void HttpClient::closed(const QString& route) {
    --pools_[route].open;
    serve_next(route);
}

void HttpClient::serve_next(const QString& route) {
    if (destroying_) return;
    std::deque<QPointer<Exchange>>& waiting = pools_[route].waiting;
    while (!waiting.empty()) {
        const QPointer<Exchange> next = waiting.front();
        waiting.pop_front();
        if (next) {
            // Not from within another request's handling of its answer, which may end with the client.
            QTimer::singleShot(0, next, [next] { next->acquire(true); });
            return;
        }
    }
}

QByteArray HttpClient::proxy_authorization(const Route& route) const {
    if (!route.forward) return {};
    const auto known = proxy_credentials_.find(route.key());
    if (known == proxy_credentials_.end()) return {};
    return "Basic " + (known->second.first + ':' + known->second.second).toUtf8().toBase64();
}

// As Qt's sockets answer a proxy: with the proxy's own user and password, else with what the signal's
// receivers give. Only Basic is spoken to a proxy that takes whole requests.
bool HttpClient::answer_proxy(const Route& route, const QByteArray& challenge) {
    if (!challenge.trimmed().toLower().startsWith("basic")) return false;
    QAuthenticator authenticator;
    authenticator.setUser(route.proxy.user());
    authenticator.setPassword(route.proxy.password());
    if (authenticator.user().isEmpty()) emit proxy_authentication_required(route.proxy, &authenticator);
    if (authenticator.user().isEmpty()) return false;
    proxy_credentials_[route.key()] = {authenticator.user(), authenticator.password()};
    return true;
}

}  // namespace halvorune::desktop::api
