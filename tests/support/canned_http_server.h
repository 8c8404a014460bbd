// A loopback HTTP server that says exactly what a test tells it to, for the answers that no proper server
// gives. It serves while the event loop runs, one request to a connection unless an answer keeps it.
#pragma once

#include <QTcpServer>
#include <QUrl>

#include <deque>
#include <vector>

namespace halvorune::test {

class CannedHttpServer {
public:
    struct Request {
        QByteArray line;                        // "GET /a?b", without the protocol.
        QHash<QByteArray, QByteArray> headers;  // By lower-case name.
        QByteArray body;
    };

    CannedHttpServer();

    QUrl url(const QString& path = {}) const;

    // Queues the next answer; without one it is 204. `headers` are whole lines.
    void answer(int status, const QByteArray& body, const QByteArray& headers = {});

    // Every request for `path` gets this answer, as from a server that has moved it for good. A client may
    // ask again for what it was redirected from, as Qt's does when the connection closes before it has
    // followed.
    void answer_always(const QByteArray& path, int status, const QByteArray& body,
                       const QByteArray& headers = {});

    // Closes the connection before the last byte of the body.
    void answer_cut_short(int status, const QByteArray& body);

    // A body that ends where the connection does.
    void answer_to_close(int status, const QByteArray& body);

    // Leaves the connection open for the next request.
    void answer_keeping(int status, const QByteArray& body);

    // Closes the connection without a word.
    void answer_by_closing();

    // A body that never ends: `piece` again and again, as fast as the client takes it, or one every
    // `interval_ms`.
    void answer_without_end(const QByteArray& piece, int interval_ms = 0);

    int open_connections() const { return open_connections_; }

    std::vector<Request> requests;
    int connections = 0;
    int most_open_connections = 0;  // At once.
    int answer_delay_ms = 0;        // Before each answer goes out.

private:
    void serve(QTcpSocket& socket);

    struct Answer {
        QByteArray bytes;
        QByteArray repeated;  // After `bytes`, for ever.
        int interval_ms = 0;
        bool keeps = false;
    };

    void write_answer(QTcpSocket& socket);

    QTcpServer server_;
    int open_connections_ = 0;
    std::deque<Answer> answers_;
    QHash<QByteArray, QByteArray> standing_;  // By path.
};

}  // namespace halvorune::test
