#include "desktop/connection/push/web_socket.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QStringDecoder>

#include <array>

namespace halvorune::desktop::api {
namespace {

constexpr char accept_salt[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr qsizetype longest_control_payload = 125;
constexpr qint64 most_unsent_pong_bytes = 64 * 1024;

QByteArray random_bytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes) byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// The value of one header of an HTTP answer, without its name; names are matched in any case.
QByteArray header_value(const QList<QByteArray>& lines, QByteArrayView name) {
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return line.sliced(colon + 1).trimmed();
        }
    }
    return {};
}

QByteArray close_payload(int code) {
    const std::array<char, 2> bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    return {bytes.data(), bytes.size()};
}

// The codes that a close frame may carry: the protocol's own, less those that only stand for a missing frame,
// and those that applications define.
bool may_be_sent(int code) {
    return (code >= 1000 && code <= 1014 && code != 1004 && code != 1005 && code != 1006) ||
           (code >= 3000 && code <= 4999);
}

bool is_utf8(QByteArrayView bytes) {
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(bytes);  // Decoded only once it becomes a string.
    return !decode.hasError();
}

bool has_token(const QByteArray& list, QByteArrayView token) {
    for (const QByteArray& item : list.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

}  // namespace

WebSocket::WebSocket(const Limits& limits, QObject* parent)
    : QObject(parent), limits_(limits), socket_(new QSslSocket(this)) {
    close_timer_.setSingleShot(true);
    connect(&close_timer_, &QTimer::timeout, this, &WebSocket::finish);
    connect(socket_, &QSslSocket::connected, this, [this] {
        if (socket_->mode() == QSslSocket::UnencryptedMode) on_connected();
    });
    connect(socket_, &QSslSocket::encrypted, this, &WebSocket::on_connected);
    connect(socket_, &QSslSocket::readyRead, this, &WebSocket::on_ready_read);
    connect(socket_, &QSslSocket::disconnected, this, &WebSocket::finish);
    connect(socket_, &QSslSocket::errorOccurred, this, [this] {
        if (socket_->state() != QAbstractSocket::ConnectedState) finish();
    });
}

WebSocket::~WebSocket() {
    abort();
}

void WebSocket::open(const QUrl& url) {
    if (state_ != State::idle) return;
    state_ = State::connecting;
    const bool secure = url.scheme() == "wss";
    if (!secure && url.scheme() != "ws") {
        QMetaObject::invokeMethod(this, &WebSocket::finish, Qt::QueuedConnection);
        return;
    }

    key_ = random_bytes(16).toBase64();
    const quint16 port = url.port(secure ? 443 : 80);
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':')) host = '[' + host + ']';  // An IPv6 address, which HTTP writes in brackets.
    const QByteArray authority = url.port() == -1 ? host : host + ':' + QByteArray::number(port);
    request_ = "GET " + target + " HTTP/1.1\r\nHost: " + authority +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key_ +
               "\r\nSec-WebSocket-Version: 13\r\n\r\n";

    if (secure) {
        socket_->connectToHostEncrypted(url.host(), port);
    } else {
        socket_->connectToHost(url.host(), port);
    }
}

void WebSocket::on_connected() {
    if (state_ != State::connecting) return;
    state_ = State::handshake;
    socket_->write(std::exchange(request_, {}));
}

void WebSocket::on_ready_read() {
    input_ += socket_->readAll();
    if (state_ == State::handshake && !read_handshake()) return;
    while ((state_ == State::open || state_ == State::closing) && read_frame()) {
    }
}

bool WebSocket::read_handshake() {
    const qsizetype end = input_.indexOf("\r\n\r\n");
    if (end < 0 ? input_.size() > limits_.handshake_bytes
                : end > limits_.handshake_bytes || !accepts_handshake(input_.first(end))) {
        finish();
        return false;
    }
    if (end < 0) return false;

    input_.remove(0, end + 4);  // Frames may follow the answer at once.
    state_ = State::open;
    emit opened();
    return true;
}

bool WebSocket::accepts_handshake(const QByteArray& answer) const {
    const QList<QByteArray> lines = answer.split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.1") || status[1] != "101") return false;

    const QByteArray expected =
        QCryptographicHash::hash(key_ + accept_salt, QCryptographicHash::Sha1).toBase64();
    return header_value(lines, "Sec-WebSocket-Accept") == expected &&
           has_token(header_value(lines, "Upgrade"), "websocket") &&
           has_token(header_value(lines, "Connection"), "upgrade");
}

bool WebSocket::read_frame() {
    if (input_.size() < 2) return false;
    const auto first = static_cast<std::uint8_t>(input_[0]);
    const auto second = static_cast<std::uint8_t>(input_[1]);
    const bool final = (first & 0x80) != 0;
    const std::uint8_t opcode = first & 0x0f;
    if ((first & 0x70) != 0 || (second & 0x80) != 0) {  // No extension was agreed; a server never masks.
        fail(protocol_error);
        return false;
    }

    std::uint64_t length = second & 0x7f;
    qsizetype header = 2;
    if (length >= 126) {
        const int extra = length == 126 ? 2 : 8;
        if (input_.size() < 2 + extra) return false;
        length = 0;
        for (int i = 0; i < extra; ++i) length = (length << 8) | static_cast<std::uint8_t>(input_[2 + i]);
        header += extra;
    }
    const bool control = (opcode & 0x08) != 0;
    if (control && (!final || length > longest_control_payload)) {
        fail(protocol_error);
        return false;
    }
    // Judged before the payload is waited for, so that an announced giant is refused at once.
    if (!control && length > static_cast<std::uint64_t>(limits_.message_bytes - message_.size())) {
        fail(message_too_big);
        return false;
    }
    if (static_cast<std::uint64_t>(input_.size() - header) < length) return false;

    const QByteArray payload = input_.sliced(header, static_cast<qsizetype>(length));
    input_.remove(0, header + static_cast<qsizetype>(length));
    return on_frame(opcode, final, payload);
}

bool WebSocket::on_frame(std::uint8_t opcode, bool final, const QByteArray& payload) {
    switch (opcode) {
        case ping:
            // A server that sends pings but reads nothing would otherwise fill this side's memory with
            // pongs; one pong may answer many pings.
            if (state_ == State::open && socket_->bytesToWrite() < most_unsent_pong_bytes) {
                send_frame(pong, payload);
            }
            return true;
        case pong: return true;
        case close_frame: on_close_frame(payload); return false;
        case binary:  // The push service speaks text alone.
            fail(unsupported_data);
            return false;
        case text:
        case continuation:
            // A message begins with a text frame, and only a continuation goes on with it.
            if (in_message_ != (opcode == continuation)) {
                fail(protocol_error);
                return false;
            }
            in_message_ = true;
            message_ += payload;
            break;
        default: fail(protocol_error); return false;
    }
    if (!final) return true;

    in_message_ = false;
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString message = decode(std::exchange(message_, {}));
    if (decode.hasError()) {
        fail(invalid_text);
        return false;
    }
    if (state_ == State::open) emit text_received(message);
    return state_ == State::open || state_ == State::closing;
}

void WebSocket::on_close_frame(const QByteArray& payload) {
    const int code = payload.size() >= 2 ? (static_cast<std::uint8_t>(payload[0]) << 8) |
                                               static_cast<std::uint8_t>(payload[1])
                                         : normal;
    if (payload.size() == 1 || !may_be_sent(code) ||
        !is_utf8(payload.sliced(std::min<qsizetype>(payload.size(), 2)))) {
        return fail(protocol_error);
    }
    close_code_ = code;
    if (state_ == State::open) send_frame(close_frame, payload.first(std::min<qsizetype>(payload.size(), 2)));
    state_ = State::closing;
    socket_->disconnectFromHost();
    if (!close_timer_.isActive()) close_timer_.start(limits_.close_wait);
}

void WebSocket::send_text(const QString& text) {
    if (state_ == State::open) send_frame(Opcode::text, text.toUtf8());
}

void WebSocket::close(CloseCode code) {
    if (state_ == State::connecting || state_ == State::handshake) return finish();
    if (state_ != State::open) return;
    send_frame(close_frame, close_payload(code));
    state_ = State::closing;
    close_timer_.start(limits_.close_wait);
}

void WebSocket::abort() {
    close_timer_.stop();
    socket_->disconnect(this);
    socket_->abort();
    state_ = State::closed;
}

void WebSocket::send_frame(std::uint8_t opcode, const QByteArray& payload) {
    QByteArray frame;
    frame.reserve(payload.size() + 14);
    frame += static_cast<char>(0x80 | opcode);
    const auto length = static_cast<std::uint64_t>(payload.size());
    if (length < 126) {
        frame += static_cast<char>(0x80 | length);
    } else {
        const int extra = length <= 0xffff ? 2 : 8;
        frame += static_cast<char>(0x80 | (extra == 2 ? 126 : 127));
        for (int i = extra - 1; i >= 0; --i) frame += static_cast<char>((length >> (8 * i)) & 0xff);
    }
    // A client masks every frame, each with a new key.
    const QByteArray mask = random_bytes(4);
    frame += mask;
    for (qsizetype i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    socket_->write(frame);
}

void WebSocket::fail(CloseCode code) {
    if (state_ == State::open) send_frame(close_frame, close_payload(code));
    state_ = State::closing;
    input_.clear();
    message_.clear();
    socket_->disconnectFromHost();
    if (!close_timer_.isActive()) close_timer_.start(limits_.close_wait);
}

void WebSocket::finish() {
    if (state_ == State::idle || state_ == State::closed) return;
    state_ = State::closed;
    close_timer_.stop();
    socket_->disconnect(this);
    socket_->abort();
    emit closed();
}

}  // namespace halvorune::desktop::api
