#include "tests/support/hostile_proxy.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace halvorune::test {
namespace {

constexpr qsizetype most_unsent = 64 * 1024;
constexpr int dribble_interval_ms = 20;

}  // namespace

class HostileProxy::Thread final : public QThread {
public:
    Thread(HostileProxy& proxy, Answer answer, QSemaphore& ready)
        : proxy_(proxy), answer_(answer), ready_(ready) {}

private:
    void run() override {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        proxy_.port_ = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, [&server, this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) serve(socket);
        });
        ready_.release();
        exec();
    }

    void serve(QTcpSocket* socket) {
        ++proxy_.connections_;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, this] {
            const QByteArray head = socket->peek(socket->bytesAvailable());
            if (!head.contains("\r\n\r\n") || socket->property("answered").toBool()) return;
            socket->setProperty("answered", true);
            {
                const std::lock_guard lock(proxy_.mutex_);
                proxy_.requests_.push_back(head.first(head.indexOf("\r\n\r\n")));
            }
            answer(socket);
        });
    }

    void write(QTcpSocket* socket, const QByteArray& bytes) {
        socket->write(bytes);
        proxy_.sent_ += bytes.size();
    }

    void answer(QTcpSocket* socket) {
        switch (answer_) {
            case Answer::endless_head: {
                write(socket, "HTTP/1.1 200 Connection established\r\n");
                const auto top_up = [socket, this, line = "X-Pad: " + QByteArray(1000, 'x') + "\r\n"] {
                    while (socket->state() == QAbstractSocket::ConnectedState &&
                           socket->bytesToWrite() < most_unsent)
                        write(socket, line);
                };
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, top_up);
                top_up();
                return;
            }
            case Answer::dribble: {
                auto* const timer = new QTimer(socket);
                QObject::connect(
                    timer, &QTimer::timeout, socket, [socket, this, at = qsizetype{0}]() mutable {
                        static const QByteArray head = "HTTP/1.1 200 Connection established\r\nX-Pad: ";
                        write(socket, at < head.size() ? head.sliced(at++, 1) : QByteArray("x"));
                    });
                timer->start(dribble_interval_ms);
                return;
            }
            case Answer::close_mid_head:
                write(socket, "HTTP/1.1 200 Connection established\r\nX-Pad: x");
                socket->disconnectFromHost();
                return;
            case Answer::always_407:
                write(socket,
                      "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                      "realm=\"hostile\"\r\nContent-Length: 0\r\n\r\n");
                return;
            case Answer::open_then_garbage:
                // An answer in plain text first, which only a reader that took the tunnel's bytes for
                // the origin's would believe.
                write(socket,
                      "HTTP/1.1 200 Connection established\r\n\r\n"
                      "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nforged" +
                          QByteArray(64 * 1024, '\x16'));
                return;
        }
    }

    HostileProxy& proxy_;
    const Answer answer_;
    QSemaphore& ready_;
};

HostileProxy::HostileProxy(Answer answer) {
    QSemaphore ready;
    thread_ = std::make_unique<Thread>(*this, answer, ready);
    thread_->start();
    ready.acquire();
}

HostileProxy::~HostileProxy() {
    thread_->quit();
    thread_->wait();
}

QUrl HostileProxy::url(const QString& user_info) const {
    QUrl url("http://127.0.0.1:" + QString::number(port_));
    if (!user_info.isEmpty()) url.setUserInfo(user_info);
    return url;
}

std::vector<QByteArray> HostileProxy::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace halvorune::test
