#include "tests/support/canned_http_server.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace halvorune::test {
namespace {

// Nothing until the whole request has arrived; `size` is then how many bytes it took.
std::optional<CannedHttpServer::Request> parse_request(const QByteArray& bytes, qsizetype& size) {
    const qsizetype head_size = bytes.indexOf("\r\n\r\n");
    if (head_size < 0) return std::nullopt;

    QByteArrayList lines = bytes.first(head_size).split('\n');
    const QByteArray first = lines.takeFirst();
    CannedHttpServer::Request request{.line = first.first(first.lastIndexOf(' '))};
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        request.headers[line.first(colon).toLower()] = line.sliced(colon + 1).trimmed();
    }
    const qsizetype body_size = request.headers.value("content-length").toInt();
    if (bytes.size() < head_size + 4 + body_size) return std::nullopt;
    request.body = bytes.sliced(head_size + 4, body_size);
    size = head_size + 4 + body_size;
    return request;
}

QByteArray whole_answer(int status, const QByteArray& body, const QByteArray& headers) {
    return "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\nConnection: close\r\n" + headers +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

CannedHttpServer::CannedHttpServer() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections;
            most_open_connections = std::max(most_open_connections, ++open_connections_);
            QObject::connect(socket, &QTcpSocket::disconnected, [this] { --open_connections_; });
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { serve(*socket); });
        }
    });
}

QUrl CannedHttpServer::url(const QString& path) const {
    return {"http://127.0.0.1:" + QString::number(server_.serverPort()) + path};
}

void CannedHttpServer::answer(int status, const QByteArray& body, const QByteArray& headers) {
    answers_.push_back({whole_answer(status, body, headers)});
}

void CannedHttpServer::answer_always(const QByteArray& path, int status, const QByteArray& body,
                                     const QByteArray& headers) {
    standing_[path] = whole_answer(status, body, headers);
}

void CannedHttpServer::answer_cut_short(int status, const QByteArray& body) {
    answer(status, body);
    answers_.back().bytes.chop(1);
}

void CannedHttpServer::answer_to_close(int status, const QByteArray& body) {
    answers_.push_back(
        {"HTTP/1.1 " + QByteArray::number(status) + " Canned\r\nConnection: close\r\n\r\n" + body});
}

void CannedHttpServer::answer_keeping(int status, const QByteArray& body) {
    answers_.push_back({.bytes = "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\nContent-Length: " +
                                 QByteArray::number(body.size()) + "\r\n\r\n" + body,
                        .keeps = true});
}

void CannedHttpServer::answer_by_closing() {
    answers_.push_back({});
}

void CannedHttpServer::answer_without_end(const QByteArray& piece, int interval_ms) {
    answers_.push_back(
        {.bytes = "HTTP/1.1 200 Canned\r\nConnection: close\r\nContent-Type: application/json\r\n\r\n",
         .repeated = piece,
         .interval_ms = interval_ms});
}

void CannedHttpServer::serve(QTcpSocket& socket) {
    qsizetype size = 0;
    const std::optional<Request> request = parse_request(socket.peek(socket.bytesAvailable()), size);
    if (!request) return;
    socket.skip(size);
    requests.push_back(*request);

    const QByteArray path = request->line.sliced(request->line.indexOf(' ') + 1).split('?').front();
    if (const auto standing = standing_.constFind(path); standing != standing_.cend()) {
        socket.write(*standing);
        socket.disconnectFromHost();
        return;
    }
    if (answer_delay_ms > 0) {
        QTimer::singleShot(answer_delay_ms, &socket, [this, &socket] { write_answer(socket); });
    } else {
        write_answer(socket);
    }
}

void CannedHttpServer::write_answer(QTcpSocket& socket) {
    if (answers_.empty()) answer(204, {});
    const Answer next = answers_.front();
    answers_.pop_front();
    socket.write(next.bytes);
    if (next.keeps) {
        if (socket.bytesAvailable() > 0) serve(socket);
        return;
    }
    if (next.repeated.isEmpty()) {
        socket.disconnectFromHost();
        return;
    }

    QObject::disconnect(&socket, &QTcpSocket::readyRead, nullptr, nullptr);
    const auto more = [&socket, piece = next.repeated] {
        if (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() < 4 * piece.size()) {
            socket.write(piece);
        }
    };
    // On a timer rather than on each write's end: a server that writes again whenever it may leaves the
    // client in the same thread no turn to read under Windows's sockets.
    auto* const timer = new QTimer(&socket);
    QObject::connect(timer, &QTimer::timeout, &socket, more);
    QObject::connect(&socket, &QTcpSocket::disconnected, timer, &QTimer::stop);
    timer->start(std::max(next.interval_ms, 1));
    more();
}

}  // namespace halvorune::test
