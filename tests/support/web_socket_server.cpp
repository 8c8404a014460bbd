#include "tests/support/web_socket_server.h"

#include <QCryptographicHash>
#include <QTcpSocket>

#include <stdexcept>

#include "tests/support/tls_server_side.h"

namespace halvorune::test {

std::vector<std::pair<int, QByteArray>> client_frames(QByteArrayView bytes, qsizetype* used) {
    std::vector<std::pair<int, QByteArray>> frames;
    const qsizetype size = bytes.size();
    while (bytes.size() >= 2) {
        qsizetype length = static_cast<std::uint8_t>(bytes[1]) & 0x7f;
        qsizetype header = 2;
        if (length >= 126) {
            const int extra = length == 126 ? 2 : 8;
            if (bytes.size() < 2 + extra) break;
            length = 0;
            for (int i = 0; i < extra; ++i) length = (length << 8) | static_cast<std::uint8_t>(bytes[2 + i]);
            header += extra;
        }
        if (bytes.size() < header + 4 + length) break;
        const QByteArrayView mask = bytes.sliced(header, 4);
        QByteArray payload = bytes.sliced(header + 4, length).toByteArray();
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        frames.emplace_back(static_cast<std::uint8_t>(bytes[0]) & 0x0f, std::move(payload));
        bytes = bytes.sliced(header + 4 + length);
    }
    if (used) *used = size - bytes.size();
    return frames;
}

QByteArray server_frame(std::uint8_t first_byte, QByteArrayView payload) {
    QByteArray frame(1, static_cast<char>(first_byte));
    const auto length = static_cast<std::uint64_t>(payload.size());
    const int extra = length < 126 ? 0 : length <= 0xffff ? 2 : 8;
    frame += static_cast<char>(extra == 0 ? length : extra == 2 ? 126 : 127);
    for (int i = extra - 1; i >= 0; --i) frame += static_cast<char>((length >> (8 * i)) & 0xff);
    return frame.append(payload);
}

// One connection: its TLS, when there is any, over memory buffers, and the WebSocket above it.
class WebSocketServer::Link {
public:
    Link(WebSocketServer& server, QTcpSocket* socket, const TlsServerSide::Context& tls)
        : socket_(socket), server_(server) {
        if (tls) tls_.emplace(tls, *socket_);
        QObject::connect(socket_, &QTcpSocket::readyRead, socket_, [this] { on_read(); });
        QObject::connect(socket_, &QTcpSocket::disconnected, socket_, [this] { ended = true; });
    }

    void write(const QByteArray& bytes) {
        if (tls_) {
            tls_->write(bytes);
        } else {
            socket_->write(bytes);
        }
    }

    void end_tls() { tls_->end(); }

    bool resumed() const { return tls_ && tls_->resumed(); }

    void set_reading(bool reading) {
        socket_->setReadBufferSize(reading ? 0 : 1024);
        reading_ = reading;
        if (reading) on_read();
    }

    QTcpSocket* socket_;
    QByteArray request;
    QByteArray received;
    bool ended = false;

private:
    void on_read() {
        if (!reading_) return;
        const QByteArray bytes = socket_->readAll();
        if (!tls_) return take(bytes);
        bool failed = false;
        const QByteArray plain = tls_->open(bytes, failed);
        if (failed) socket_->disconnectFromHost();
        take(plain);
    }

    void take(const QByteArray& plain) {
        if (answered_) {
            received += plain;
            deliver_frames();
            return;
        }
        pending_ += plain;
        const qsizetype end = pending_.indexOf("\r\n\r\n");
        if (end < 0) return;
        request = pending_.first(end);
        received = pending_.sliced(end + 4);
        answered_ = true;
        const qsizetype at = request.indexOf("Sec-WebSocket-Key:") + 18;
        const QByteArray key = request.sliced(at, request.indexOf('\r', at) - at).trimmed();
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                .toBase64();
        write(server_.handshake.isNull() ? "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                           "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                                               accept + "\r\n" + server_.answer_headers + "\r\n"
                                         : server_.handshake);
        write(server_.then);
        deliver_frames();
    }

    void deliver_frames() {
        if (!server_.on_frame) return;
        qsizetype used = 0;
        const auto frames = client_frames(QByteArrayView(received).sliced(delivered_), &used);
        delivered_ += used;
        for (const auto& [opcode, payload] : frames) server_.on_frame(opcode, payload);
    }

    WebSocketServer& server_;
    std::optional<TlsServerSide> tls_;
    QByteArray pending_;  // Before the handshake is whole.
    bool answered_ = false;
    bool reading_ = true;
    qsizetype delivered_ = 0;
};

WebSocketServer::WebSocketServer(const QHostAddress& address, std::optional<TlsIdentity> tls)
    : tls_(std::move(tls)) {
    if (!server_.listen(address)) throw std::runtime_error("the test server can't listen");
    const TlsServerSide::Context context = tls_ ? TlsServerSide::context(*tls_) : nullptr;
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, context] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            links_.push_back(std::make_unique<Link>(*this, socket, context));
        }
    });
}

WebSocketServer::~WebSocketServer() {
    for (const auto& link : links_) {
        link->socket_->disconnect();
        link->socket_->abort();
    }
}

QUrl WebSocketServer::url(const QString& path) const {
    QUrl url;
    url.setScheme(tls_ ? "wss" : "ws");
    url.setHost(server_.serverAddress().toString());
    url.setPort(server_.serverPort());
    url.setPath(path, QUrl::StrictMode);
    return url;
}

void WebSocketServer::write(const QByteArray& bytes) {
    if (!links_.empty()) links_.back()->write(bytes);
}

void WebSocketServer::drop() {
    if (!links_.empty()) links_.back()->socket_->abort();
}

void WebSocketServer::finish() {
    if (!links_.empty()) links_.back()->socket_->disconnectFromHost();
}

void WebSocketServer::end_tls() {
    if (!links_.empty()) links_.back()->end_tls();
}

void WebSocketServer::set_reading(bool reading) {
    if (!links_.empty()) links_.back()->set_reading(reading);
}

QByteArray WebSocketServer::request() const {
    return links_.empty() ? QByteArray() : links_.back()->request;
}

QByteArray WebSocketServer::received() const {
    return links_.empty() ? QByteArray() : links_.back()->received;
}

bool WebSocketServer::resumed() const {
    return !links_.empty() && links_.back()->resumed();
}

bool WebSocketServer::ended() const {
    return !links_.empty() && links_.back()->ended;
}

}  // namespace halvorune::test
