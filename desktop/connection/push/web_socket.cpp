#include "desktop/connection/push/web_socket.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QStringDecoder>

#include <array>
#include <optional>

#include "desktop/connection/http/http_dialer.h"
#include "desktop/connection/http/http_message.h"
#include "desktop/core/log_categories.h"
#include "platform/user_agent.h"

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

// The text as it was sent, a leading byte-order mark included; none when it is not UTF-8 or ends inside a
// sequence, which a decoder that keeps state would hold back for a next call that never comes.
std::optional<QString> from_utf8(QByteArrayView bytes) {
    QStringDecoder decode(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decode(bytes);
    if (decode.hasError()) return std::nullopt;
    return text;
}

}  // namespace

WebSocket::WebSocket(const Limits& limits, QObject* parent)
    : QObject(parent), limits_(limits), sessions_(new TlsSessions(this)) {
    close_timer_.setSingleShot(true);
    connect(&close_timer_, &QTimer::timeout, this, &WebSocket::finish);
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
    request_ = "GET " + request_target(url) + " HTTP/1.1\r\nHost: " + host_header(url) +
               "\r\nUser-Agent: " + platform::user_agent() +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key_ +
               "\r\nSec-WebSocket-Version: 13\r\n\r\n";

    // The way of the address's HTTP counterpart, as the API's requests go, an HTTP proxy as a tunnel: a
    // bare socket would ask for a TCP connection, which on Linux reads `http_proxy` alone.
    QUrl as_http = url;
    as_http.setScheme(secure ? "https" : "http");
    const std::optional<Route> route = tunnel_for(as_http);
    if (!route) {
        QMetaObject::invokeMethod(this, &WebSocket::finish, Qt::QueuedConnection);
        return;
    }
    dialer_ = new Dialer(*route, {}, resolver_, *sessions_,
                         {.ready = [this](QSslSocket* socket) { on_dialled(socket); },
                          .failed =
                              [this](const QString& message) {
                                  if (!dialer_) return;  // Given up already.
                                  qCDebug(log_push, "no connection: %s", qUtf8Printable(message));
                                  finish();
                              }},
                         this);
    dialer_->start();
}

void WebSocket::on_dialled(QSslSocket* socket) {
    // Given up meanwhile: the dialer, let go of but not yet deleted, may still finish its connection.
    if (!dialer_) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    std::exchange(dialer_, nullptr)->deleteLater();
    socket_ = socket;
    socket_->setParent(this);
    connect(socket_, &QSslSocket::readyRead, this, &WebSocket::on_ready_read);
    connect(socket_, &QSslSocket::disconnected, this, &WebSocket::finish);
    connect(socket_, &QSslSocket::errorOccurred, this, [this] {
        if (socket_->state() != QAbstractSocket::ConnectedState) finish();
    });
    on_connected();
}

void WebSocket::on_connected() {
    if (state_ != State::connecting) return;
    state_ = State::handshake;
    socket_->write(std::exchange(request_, {}));
}

void WebSocket::on_ready_read() {
    if (state_ == State::failed) {
        socket_->skip(socket_->bytesAvailable());
        return;
    }
    input_ += socket_->readAll();
    if (state_ == State::handshake && !read_handshake()) return;
    while ((state_ == State::open || state_ == State::closing) && read_frame()) {
    }
    // Moved once for all the frames that came together: moved after each, a stream of small frames would
    // cost the square of its length.
    input_.remove(0, std::exchange(read_at_, 0));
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
    return state_ == State::open;
}

bool WebSocket::accepts_handshake(const QByteArray& answer) const {
    QList<QByteArray> lines = answer.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) line.chop(1);
    }
    const QList<QByteArray> status = lines.first().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.1") || status[1] != "101") return false;

    const QByteArray expected =
        QCryptographicHash::hash(key_ + accept_salt, QCryptographicHash::Sha1).toBase64();
    // The request named no extension and no subprotocol: a server that picks one anyway would speak what
    // this side can't read.
    return header_value(lines, "Sec-WebSocket-Accept") == expected &&
           has_token(header_value(lines, "Upgrade"), "websocket") &&
           has_token(header_value(lines, "Connection"), "upgrade") &&
           header_value(lines, "Sec-WebSocket-Extensions").isEmpty() &&
           header_value(lines, "Sec-WebSocket-Protocol").isEmpty();
}

bool WebSocket::read_frame() {
    const QByteArrayView frame = QByteArrayView(input_).sliced(read_at_);
    if (frame.size() < 2) return false;
    const auto first = static_cast<std::uint8_t>(frame[0]);
    const auto second = static_cast<std::uint8_t>(frame[1]);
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
        if (frame.size() < 2 + extra) return false;
        length = 0;
        for (int i = 0; i < extra; ++i) length = (length << 8) | static_cast<std::uint8_t>(frame[2 + i]);
        header += extra;
    }
    const bool control = (opcode & 0x08) != 0;
    if ((length >> 63) != 0 || (control && (!final || length > longest_control_payload))) {
        fail(protocol_error);
        return false;
    }
    // Judged before the payload is waited for, so that an announced giant is refused at once.
    if (!control && length > static_cast<std::uint64_t>(limits_.message_bytes - message_bytes_)) {
        fail(message_too_big);
        return false;
    }
    if (static_cast<std::uint64_t>(frame.size() - header) < length) return false;

    read_at_ += header + static_cast<qsizetype>(length);
    return on_frame(opcode, final, frame.sliced(header, static_cast<qsizetype>(length)));
}

bool WebSocket::on_frame(std::uint8_t opcode, bool final, QByteArrayView payload) {
    switch (opcode) {
        case ping:
            // A server that sends pings but reads nothing would otherwise fill this side's memory with
            // pongs; one pong may answer many pings.
            if (state_ == State::open && unsent_bytes() < most_unsent_pong_bytes) {
                send_frame(pong, payload);
            }
            return true;
        case pong: return true;
        case close_frame: on_close_frame(payload); return false;
        case text:
        case binary:
        case continuation: return on_data_frame(opcode, final, payload);
        default: fail(protocol_error); return false;
    }
}

bool WebSocket::on_data_frame(std::uint8_t opcode, bool final, QByteArrayView payload) {
    // A message begins with a text or binary frame, and only a continuation goes on with it.
    if ((message_ != Message::none) != (opcode == continuation)) {
        fail(protocol_error);
        return false;
    }
    if (opcode != continuation) message_ = opcode == text ? Message::text : Message::binary;
    if (++message_frames_ > limits_.message_frames) {
        fail(message_too_big);
        return false;
    }
    message_bytes_ += payload.size();
    const bool is_text = message_ == Message::text;
    if (!final) {
        if (is_text) text_ += payload;
        return true;
    }

    message_ = Message::none;
    message_bytes_ = 0;
    message_frames_ = 0;
    if (!is_text) return true;  // The push service speaks text; anything else is passed over.

    // A message in one frame is decoded where it lies.
    const std::optional<QString> message =
        from_utf8(text_.isEmpty() ? payload : QByteArrayView(text_ += payload));
    text_.clear();
    if (!message) {
        fail(invalid_text);
        return false;
    }
    if (state_ == State::open) emit text_received(*message);
    return state_ == State::open || state_ == State::closing;
}

void WebSocket::on_close_frame(QByteArrayView payload) {
    const bool has_code = payload.size() >= 2;
    const int code =
        has_code ? (static_cast<std::uint8_t>(payload[0]) << 8) | static_cast<std::uint8_t>(payload[1])
                 : no_status;
    if (payload.size() == 1 || (has_code && (!may_be_sent(code) || !from_utf8(payload.sliced(2))))) {
        return fail(protocol_error);
    }
    if (state_ == State::open) {
        close_code_ = code;
        send_frame(close_frame, payload.first(has_code ? 2 : 0));
    }
    state_ = State::closing;
    socket_->disconnectFromHost();
    if (!close_timer_.isActive()) close_timer_.start(limits_.close_wait);
}

void WebSocket::send_text(const QString& text) {
    if (state_ != State::open) return;
    const QByteArray bytes = text.toUtf8();
    if (unsent_bytes() + bytes.size() > limits_.unsent_bytes) return end_now();
    send_frame(Opcode::text, bytes);
}

void WebSocket::close(CloseCode code) {
    if (state_ == State::connecting || state_ == State::handshake) return finish();
    if (state_ != State::open) return;
    close_code_ = code;
    send_frame(close_frame, close_payload(code));
    state_ = State::closing;
    close_timer_.start(limits_.close_wait);
}

void WebSocket::abort() {
    close_timer_.stop();
    drop_connection();
    state_ = State::closed;
}

void WebSocket::drop_connection() {
    if (dialer_) std::exchange(dialer_, nullptr)->deleteLater();
    if (!socket_) return;
    socket_->disconnect(this);
    socket_->abort();
}

// Over TLS, `bytesToWrite` counts only what is not encrypted yet, and encryption takes all that it is given
// at once into the TCP socket's own buffer.
qint64 WebSocket::unsent_bytes() const {
    return socket_ ? socket_->bytesToWrite() + socket_->encryptedBytesToWrite() : 0;
}

void WebSocket::send_frame(std::uint8_t opcode, QByteArrayView payload) {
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
    if (state_ == State::open) {
        close_code_ = code;
        send_frame(close_frame, close_payload(code));
    }
    state_ = State::failed;
    input_.clear();
    read_at_ = 0;
    text_.clear();
    socket_->disconnectFromHost();
    if (!close_timer_.isActive()) close_timer_.start(limits_.close_wait);
}

// Leaves at once, and says so from the event loop, as the caller may not expect `closed` from inside a send.
void WebSocket::end_now() {
    drop_connection();
    state_ = State::failed;
    input_.clear();
    read_at_ = 0;
    close_timer_.start(0);
}

void WebSocket::finish() {
    if (state_ == State::idle || state_ == State::closed) return;
    state_ = State::closed;
    close_timer_.stop();
    drop_connection();
    emit closed();
}

}  // namespace halvorune::desktop::api
