#include "desktop/connection/sign_in/loopback_redirect.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include "desktop/connection/http/http.h"

namespace halvorune::desktop::api {
namespace {

constexpr qint64 most_request_line_bytes = 16 * 1024;

constexpr char not_found[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

QByteArray page(const QString& title, const QString& text) {
    const QByteArray body =
        QString(R"(<!doctype html><meta charset="utf-8"><title>%1</title>)"
                R"(<body style="font-family:sans-serif;margin:4em"><h1>%1</h1><p>%2</p></body>)")
            .arg(title.toHtmlEscaped(), text.toHtmlEscaped())
            .toUtf8();
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
           "Connection: close\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

LoopbackRedirect::LoopbackRedirect(std::vector<quint16> ports, LoopbackLimits limits)
    : ports_(std::move(ports)), limits_(limits) {
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackRedirect::accept_connections);
}

bool LoopbackRedirect::listen(const QString& state) {
    expected_state_ = state;
    return server_.isListening() || std::ranges::any_of(ports_, [this](quint16 port) {
               return server_.listen(QHostAddress::LocalHost, port);
           });
}

void LoopbackRedirect::close() {
    expected_state_.clear();
    server_.close();
    for (const QPointer<QTcpSocket>& socket : std::exchange(waiting_, {})) {
        if (socket) socket->abort();
    }
}

QString LoopbackRedirect::redirect_uri() const {
    return server_.isListening() ? QString("http://127.0.0.1:%1/callback").arg(server_.serverPort())
                                 : QString();
}

void LoopbackRedirect::accept_connections() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setReadBufferSize(most_request_line_bytes);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(*socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read_request(*socket); });
        // Also bounds the time that an answer may take to leave, whoever holds the other end.
        QTimer::singleShot(limits_.idle_timeout, socket, &QTcpSocket::abort);

        waiting_.emplace_back(socket);
        std::erase_if(waiting_, [](const QPointer<QTcpSocket>& held) { return held.isNull(); });
        while (std::ssize(waiting_) > std::max(limits_.most_connections, 1)) {
            const QPointer<QTcpSocket> oldest = waiting_.front();
            waiting_.pop_front();
            if (oldest) oldest->abort();
        }
    }
}

void LoopbackRedirect::forget(QTcpSocket& socket) {
    std::erase(waiting_, &socket);
}

void LoopbackRedirect::respond(QTcpSocket& socket, const QByteArray& response) {
    forget(socket);
    socket.write(response);
    socket.disconnectFromHost();
}

void LoopbackRedirect::read_request(QTcpSocket& socket) {
    if (socket.canReadLine()) {
        socket.disconnect(this);  // The lines that follow are headers, not further requests.
        answer(socket, socket.readLine());
    } else if (socket.bytesAvailable() >= most_request_line_bytes) {
        socket.abort();
    }
}

void LoopbackRedirect::answer(QTcpSocket& socket, const QByteArray& request_line) {
    const QByteArrayList parts = request_line.trimmed().split(' ');
    const QUrl target(QString::fromLatin1(parts.value(1)));
    if (parts.value(0) != "GET" || target.path(QUrl::FullyDecoded) != "/callback") {
        return respond(socket, not_found);
    }

    const QUrlQuery query = decode_form(target.query(QUrl::FullyEncoded));
    if (expected_state_.isEmpty() || query.queryItemValue("state", QUrl::FullyDecoded) != expected_state_) {
        return respond(socket,
                       page("Not signed in",
                            "This isn't the sign-in Halvorune is waiting for. You can close this tab."));
    }

    respond(socket, query.hasQueryItem("error")
                        ? page("Not signed in", "Go back to Halvorune to see why. You can close this tab.")
                        : page("Back to Halvorune", "You can close this tab and go back to the app."));
    close();
    emit answered(query);
}

}  // namespace halvorune::desktop::api
