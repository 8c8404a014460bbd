#include "tests/support/flooding_http_server.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

namespace halvorune::test {
namespace {

constexpr qsizetype chunk_size = 64 * 1024;
constexpr qsizetype most_unsent = 4 * chunk_size;

const QByteArray head =
    "HTTP/1.1 200 Flood\r\nConnection: close\r\nContent-Type: application/json\r\n"
    "Transfer-Encoding: chunked\r\n\r\n";

QByteArray chunk() {
    return QByteArray::number(chunk_size, 16) + "\r\n" + QByteArray(chunk_size, ' ') + "\r\n";
}

}  // namespace

class FloodingHttpServer::Thread final : public QThread {
public:
    Thread(std::atomic<quint16>& port, std::atomic<qint64>& sent, QSemaphore& ready)
        : port_(port), sent_(sent), ready_(ready) {}

private:
    void run() override {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        port_ = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, [&server, this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) answer(socket);
        });
        ready_.release();
        exec();
    }

    void answer(QTcpSocket* socket) {
        const auto top_up = [socket, this, piece = chunk()] {
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < most_unsent) {
                socket->write(piece);
                sent_ += piece.size();
            }
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, top_up] {
            if (!socket->peek(socket->bytesAvailable()).contains("\r\n\r\n") ||
                socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            if (socket->peek(socket->bytesAvailable()).contains(" /moved/")) {
                socket->write(
                    "HTTP/1.1 307 Moved\r\nConnection: close\r\nLocation: /api/me\r\n"
                    "Content-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            socket->write(head);
            top_up();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, top_up);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    std::atomic<quint16>& port_;
    std::atomic<qint64>& sent_;
    QSemaphore& ready_;
};

FloodingHttpServer::FloodingHttpServer() {
    QSemaphore ready;
    thread_ = std::make_unique<Thread>(port_, sent_, ready);
    thread_->start();
    ready.acquire();
}

FloodingHttpServer::~FloodingHttpServer() {
    thread_->quit();
    thread_->wait();
}

QUrl FloodingHttpServer::url(const QString& path) const {
    return {"http://127.0.0.1:" + QString::number(port_) + path};
}

}  // namespace halvorune::test
