#include "stage/net/http_server.h"

#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace halvorune::stage {
namespace {

HttpRequest read(const QHttpServerRequest& request) {
    const auto methods = QMetaEnum::fromType<QHttpServerRequest::Method>();
    HttpRequest result{.method = QString(methods.valueToKey(static_cast<int>(request.method()))).toUpper(),
                       .url = request.url(),
                       .body = request.body()};
    for (const auto& [name, value] : request.headers()) result.headers.insert(name.toLower(), value);
    return result;
}

// Qt's responder can neither outlive its request nor break off a body, so the few lines are written here.
QByteArray head_of(const HttpResponse& response) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Stage\r\n";
    if (!response.content_type.isEmpty()) head += "Content-Type: " + response.content_type + "\r\n";
    if (!response.location.isEmpty()) head += "Location: " + response.location.toEncoded() + "\r\n";
    return head + "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
}

void write(QTcpSocket& socket, const HttpResponse& response) {
    switch (response.delivery) {
        case Fault::Delivery::whole: socket.write(head_of(response) + response.body); break;
        case Fault::Delivery::cut_short:
            socket.write(head_of(response) + response.body.first(response.body.size() / 2));
            socket.disconnectFromHost();
            break;
        case Fault::Delivery::none: socket.abort(); break;
        case Fault::Delivery::not_http: {
            QByteArray head = head_of(response);
            socket.write(head.insert(head.indexOf("\r\n") + 2, "Server : proxy\r\n") + response.body);
            socket.disconnectFromHost();
            break;
        }
    }
}

}  // namespace

HttpServer::HttpServer(Handler handler)
    : handler_(std::move(handler)), port_(listen(QHostAddress::LocalHost)) {
    if (port_ == 0) qFatal("the stage can't listen on loopback");
}

QUrl HttpServer::url() const {
    return QUrl(QString("http://127.0.0.1:%1").arg(port_));
}

void HttpServer::set_up(bool up) {
    up_ = up;
    if (up) return;
    for (const QTcpServer* listener : servers()) {
        for (QTcpSocket* socket : listener->findChildren<QTcpSocket*>()) socket->abort();
    }
}

bool HttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (!up_) {
        socket->abort();
        return true;
    }
    handler_(read(request), [socket = QPointer(socket)](const HttpResponse& response) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) write(*socket, response);
    });
    return true;
}

}  // namespace halvorune::stage
