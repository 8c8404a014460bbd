// HTTP/1.1 requests over TCP or TLS, each answered as one `HttpAnswer`. It is our own so that what an
// answer can make us hold is bounded by construction: everything happens on this thread, a connection reads
// from the system only while what it holds is under a small bound, and a body stops at its own. (Qt's
// manager reads on another thread, which hears of a reply's bound only some time after it has begun, and
// until then reads as fast as the server sends.)
//
// As Qt's manager did, each request goes through the proxy that the system names for its address, names
// the program in its User-Agent, carries the cookies that the client was given (kept in memory), opens at
// most 6 connections to an origin at once (the rest wait their turn, their deadlines running), races a host's
// addresses and resumes the origin's TLS session. All the answers in flight share one budget of memory: past
// it, only the oldest reads on, and the others wait.
//
// A connection that an answer left open is kept for the next request to the same origin. A request that
// finds such a connection closed before any answer came is sent once more on a new one, if sending it
// twice does no harm (RFC 9110, section 9.2.2); any other goes only on a new connection or on one that has
// just answered. Redirects are followed only within the request's own origin (scheme, host and port), so
// that no token, password or body reaches another server, unless the request carries none of those and
// says so. UI thread only; destroying the client cancels the futures of the requests in flight.
#pragma once

#include <QAuthenticator>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/connection/http/cookie_jar.h"
#include "desktop/connection/http/http.h"
#include "desktop/connection/http/http_dialer.h"

class QSslSocket;

namespace halvorune::desktop::api {

struct HttpRequest {
    QByteArray verb = "GET";
    QUrl url;
    // Host, Content-Length, Transfer-Encoding, Connection and Proxy-Authorization are the client's own, and
    // not taken from here; User-Agent, Accept-Language and Cookie are the client's unless given.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    // The request carries no credential, so a redirect may lead anywhere but from HTTPS to plain HTTP.
    bool follows_other_origins = false;
};

class HttpClient final : public QObject {
    Q_OBJECT

public:
    static constexpr int most_connections_per_origin = 6;
    static constexpr qint64 default_answer_budget = 48 * 1024 * 1024;

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // The error is "network": no answer came, what came isn't HTTP/1.1, a success was cut off on its way
    // (over TLS, also one read to a close that TLS's own end did not precede), nothing moved for the
    // transfer time-out, or the deadline passed; "bad_response": the body grew past its bound; or
    // "bad_request": a header could not be sent as it is. A redirect that may not be followed (to another
    // origin, unless the request allows it, or from HTTPS to plain HTTP) is the answer itself, without its
    // body, and names where it led.
    QFuture<Result<HttpAnswer>> send(HttpRequest request, AnswerLimits limits = {});

    // Forgets every cookie, as at sign-out.
    void clear_cookies() { cookies_.clear(); }

    // In place of the system's look-up of host names.
    void set_resolver(Resolver resolver) { resolver_ = std::move(resolver); }

    // What the bodies of all answers in flight hold, in every client, and the bound past which all but the
    // oldest wait. The oldest reads on up to its own bound, so that one always ends.
    static qint64 answer_bytes_held();
    static void set_answer_budget(qint64 bytes);

signals:
    // A proxy asks for credentials that its own settings don't have. Fill `authenticator` in to answer.
    void proxy_authentication_required(const QNetworkProxy& proxy, QAuthenticator* authenticator);

private:
    class Exchange;

    struct IdleConnection {
        QSslSocket* socket;
        QElapsedTimer idle;
    };
    // The connections of one route: those in use, those kept, and the requests waiting for one.
    struct Pool {
        int open = 0;
        std::vector<IdleConnection> idle;  // The newest last.
        std::deque<QPointer<Exchange>> waiting;
    };

    // Null when none is kept that answered within `fresh_within`.
    QSslSocket* take_connection(const QString& route, std::chrono::milliseconds fresh_within);
    // Whether a request may open another connection now; if not, it waits until `serve_next` gives it
    // its turn, the first to wait first.
    bool may_open(const QString& route);
    bool has_waiting(const QString& route);
    void wait(const QString& route, Exchange& exchange, bool first);
    void stop_waiting(const QString& route, Exchange& exchange);
    void keep_connection(const QString& route, QSslSocket* socket);
    void drop_connection(const QString& route, QSslSocket* socket);
    void closed(const QString& route);
    void serve_next(const QString& route);

    // For a proxy that takes whole requests.
    QByteArray proxy_authorization(const Route& route) const;
    bool answer_proxy(const Route& route, const QByteArray& challenge);

    std::map<QString, Pool> pools_;
    std::size_t idle_count_ = 0;
    Resolver resolver_ = system_resolver();
    CookieJar cookies_;
    TlsSessions* sessions_;
    std::map<QString, std::pair<QString, QString>> proxy_credentials_;  // By route.
    bool destroying_ = false;
};

}  // namespace halvorune::desktop::api
