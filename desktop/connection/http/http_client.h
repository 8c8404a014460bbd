// HTTP/1.1 requests over TCP or TLS, each answered as one `HttpAnswer`. It is our own so that what an
// answer can make us hold is bounded by construction: everything happens on this thread, a connection reads
// from the system only while what it holds is under a small bound, and a body stops at its own. (Qt's
// manager reads on another thread, which hears of a reply's bound only some time after it has begun, and
// until then reads as fast as the server sends.)
//
// As Qt's manager did, each request goes through the proxy that the system names for its address, names
// the program in its User-Agent, carries the cookies that the client was given (kept in memory), opens at
// most 6 connections to an origin at once (the rest wait their turn, their deadlines running), races a host's
// addresses and resumes the origin's TLS session. All the answers in flight share one budget of memory
// (answer_budget.h says who reads past it); a request that waits for a connection waits only on its deadline.
//
// A connection that an answer left open is kept for the next request to the same origin. A request that
// finds such a connection closed before any answer came is sent once more on a new one, if sending it
// twice does no harm (RFC 9110, section 9.2.2); any other goes only on a new connection or on one that has
// just answered. Redirects are followed only within the request's own origin (scheme, host and port), so
// that no token, password or body reaches another server, unless the request carries none of those and
// says so. A request whose future its taker cancels (or whose guard in `while_alive` goes) leaves the queue,
// and its connection too unless its answer has begun. UI thread only; destroying the client cancels the
// futures of the requests in flight.
#pragma once

#include <QAuthenticator>
#include <QFuture>
#include <QNetworkProxy>
#include <QObject>

#include <map>
#include <utility>

#include "desktop/connection/http/answer_budget.h"
#include "desktop/connection/http/connection_pool.h"
#include "desktop/connection/http/cookie_jar.h"
#include "desktop/connection/http/http.h"
#include "desktop/connection/http/http_dialer.h"
#include "desktop/connection/http/http_request.h"

namespace halvorune::desktop::api {

class HttpClient final : public QObject {
    Q_OBJECT

public:
    static constexpr int most_connections_per_origin = ConnectionPool::most_per_route;
    static constexpr qint64 default_answer_budget = AnswerBudget::default_limit;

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
    // one that has the turn wait (answer_budget.h).
    static qint64 answer_bytes_held();
    static void set_answer_budget(qint64 bytes);

signals:
    // A proxy asks for credentials that its own settings don't have. Fill `authenticator` in to answer.
    void proxy_authentication_required(const QNetworkProxy& proxy, QAuthenticator* authenticator);

private:
    friend class Exchange;

    struct KnownRoute {
        Route route;
        QString key;
    };
    // The route of the address's origin: the one that its kept connections took, else what the system
    // names now. Null when no proxy that it names can carry the request.
    const KnownRoute* route_for(const QUrl& url);

    // For a proxy that takes whole requests.
    QByteArray proxy_authorization(const Route& route) const;
    bool answer_proxy(const Route& route, const QByteArray& challenge);

    ConnectionPool pool_;
    std::map<QString, KnownRoute> routes_;  // By origin.
    Resolver resolver_ = system_resolver();
    CookieJar cookies_;
    TlsSessions* sessions_;
    std::map<QString, std::pair<QString, QString>> proxy_credentials_;  // By route.
};

}  // namespace halvorune::desktop::api
