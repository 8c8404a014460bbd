// HTTP/1.1 requests over TCP or TLS, each answered as one `HttpAnswer`. It is our own so that what an
// answer can make us hold is bounded by construction: everything happens on this thread, a connection reads
// from the system only while what it holds is under a small bound, and a body stops at its own. (Qt's
// manager reads on another thread, which hears of a reply's bound only some time after it has begun, and
// until then reads as fast as the server sends.)
//
// A connection that an answer left open is kept for the next request to the same origin; a request that
// finds such a connection closed before any answer came is sent once more on a new one. Redirects are
// followed only within the request's own origin (scheme, host and port), so that no token, password or
// body reaches another server. UI thread only; destroying the client cancels the futures of the requests
// in flight.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

#include "desktop/connection/http/http.h"

class QSslSocket;

namespace halvorune::desktop::api {

struct HttpRequest {
    QByteArray verb = "GET";
    QUrl url;
    // Host, Content-Length, Transfer-Encoding and Connection are the client's own, and not taken from here.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
};

class HttpClient final : public QObject {
    Q_OBJECT

public:
    explicit HttpClient(QObject* parent = nullptr) : QObject(parent) {}

    // The error is "network": no answer came, what came isn't HTTP/1.1, a success was cut off on its way
    // (over TLS, also one read to a close that TLS's own end did not precede), nothing moved for the
    // transfer time-out, or the deadline passed; "bad_response": the body grew past its bound; or
    // "bad_request": a header could not be sent as it is. A redirect to another origin is not
    // followed: the answer is the redirect itself, without its body, and names where it led.
    QFuture<Result<HttpAnswer>> send(HttpRequest request, AnswerLimits limits = {});

private:
    class Exchange;

    struct IdleConnection {
        QString origin;
        QSslSocket* socket;
        QElapsedTimer idle;
    };

    // Null when none is open to the origin.
    QSslSocket* take_connection(const QString& origin);
    void keep_connection(const QString& origin, QSslSocket* socket);
    void drop_connection(QSslSocket* socket);

    std::vector<IdleConnection> idle_;
};

}  // namespace halvorune::desktop::api
