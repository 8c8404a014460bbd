#include "tests/support/web_socket_server.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <QCryptographicHash>
#include <QTcpSocket>

#include <stdexcept>

namespace halvorune::test {
namespace {

struct Free {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    void operator()(SSL* ssl) const { SSL_free(ssl); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::unique_ptr<BIO, Free> memory_bio(const QByteArray& bytes) {
    return std::unique_ptr<BIO, Free>(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

std::unique_ptr<SSL_CTX, Free> make_context(const TlsIdentity& identity) {
    std::unique_ptr<SSL_CTX, Free> context(SSL_CTX_new(TLS_server_method()));
    const auto chain = memory_bio(identity.certificate_chain);
    bool ok = context != nullptr;
    for (bool first = true; ok; first = false) {
        X509* certificate = PEM_read_bio_X509(chain.get(), nullptr, nullptr, nullptr);
        if (!certificate) break;
        ok = first ? SSL_CTX_use_certificate(context.get(), certificate) == 1
                   : SSL_CTX_add0_chain_cert(context.get(), certificate) == 1;
        if (first || !ok) X509_free(certificate);  // The chain keeps what it was given.
    }
    ERR_clear_error();  // The end of the chain reads as an error.
    const std::unique_ptr<EVP_PKEY, Free> key(
        PEM_read_bio_PrivateKey(memory_bio(identity.private_key).get(), nullptr, nullptr, nullptr));
    if (!ok || !key || SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1) {
        throw std::runtime_error("the test server's TLS identity is unusable");
    }
    return context;
}

}  // namespace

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
    Link(WebSocketServer& server, QTcpSocket* socket, SSL_CTX* tls) : socket_(socket), server_(server) {
        if (tls) {
            ssl_.reset(SSL_new(tls));
            SSL_set_bio(ssl_.get(), BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
            SSL_set_accept_state(ssl_.get());
        }
        QObject::connect(socket_, &QTcpSocket::readyRead, socket_, [this] { on_read(); });
        QObject::connect(socket_, &QTcpSocket::disconnected, socket_, [this] { ended = true; });
    }

    void write(const QByteArray& bytes) {
        if (!ssl_) {
            socket_->write(bytes);
            return;
        }
        if (!bytes.isEmpty()) SSL_write(ssl_.get(), bytes.constData(), static_cast<int>(bytes.size()));
        flush_tls();
    }

    void end_tls() {
        SSL_shutdown(ssl_.get());
        flush_tls();
    }

    bool resumed() const { return ssl_ && SSL_session_reused(ssl_.get()) == 1; }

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
        if (!ssl_) return take(bytes);
        BIO_write(SSL_get_rbio(ssl_.get()), bytes.constData(), static_cast<int>(bytes.size()));
        QByteArray plain;
        char buffer[16 * 1024];
        int count = 0;
        while ((count = SSL_read(ssl_.get(), buffer, sizeof buffer)) > 0) plain.append(buffer, count);
        const int error = SSL_get_error(ssl_.get(), count);
        flush_tls();  // The handshake's answers, and an alert when it fails.
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_ZERO_RETURN) socket_->disconnectFromHost();
        ERR_clear_error();
        take(plain);
    }

    void flush_tls() {
        char buffer[16 * 1024];
        int count = 0;
        while ((count = BIO_read(SSL_get_wbio(ssl_.get()), buffer, sizeof buffer)) > 0) {
            socket_->write(buffer, count);
        }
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
    std::unique_ptr<SSL, Free> ssl_;
    QByteArray pending_;  // Before the handshake is whole.
    bool answered_ = false;
    bool reading_ = true;
    qsizetype delivered_ = 0;
};

WebSocketServer::WebSocketServer(const QHostAddress& address, std::optional<TlsIdentity> tls)
    : tls_(std::move(tls)) {
    if (!server_.listen(address)) throw std::runtime_error("the test server can't listen");
    std::shared_ptr<SSL_CTX> context;
    if (tls_) context.reset(make_context(*tls_).release(), Free{});
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, context] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            links_.push_back(std::make_unique<Link>(*this, socket, context.get()));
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
