#include "desktop/connection/push/web_socket.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QtEndian>

#include <array>

#include "desktop/core/log_categories.h"

namespace halvorune::desktop::api {
namespace {

using namespace std::chrono_literals;

constexpr int normal_closure = 1000;
constexpr int protocol_error = 1002;
constexpr int no_status = 1005;  // A close frame without a code.
constexpr int message_too_big = 1009;

constexpr qsizetype max_upgrade_answer = 16 * 1024;
constexpr auto close_patience = 5s;

// What the service's answer to the upgrade must carry: the key, hashed with the protocol's own GUID.
QByteArray expected_accept(const QByteArray& key) {
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
        .toBase64();
}

QByteArray random_bytes(int count) {
    QByteArray bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// The value of one header of an HTTP head, or a null array.
QByteArray header(const QList<QByteArray>& lines, const QByteArray& name) {
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

}  // namespace

WebSocket::WebSocket(QObject* parent) : QObject(parent) {
    close_timer_.setSingleShot(true);
    connect(&close_timer_, &QTimer::timeout, this, &WebSocket::abort);
}

WebSocket::~WebSocket() {
    if (socket_) socket_->abort();
}

void WebSocket::open(const QUrl& url) {
    if (state_ != QAbstractSocket::UnconnectedState) return;
    url_ = url;
    key_ = random_bytes(16).toBase64();
    received_.clear();
    message_.clear();
    message_opcode_ = 0;
    close_sent_ = false;
    close_code_ = abnormal_closure;

    delete socket_;
    const bool secure = url.scheme() == "wss";
    socket_ = secure ? new QSslSocket(this) : new QTcpSocket(this);
    connect(socket_, &QTcpSocket::readyRead, this, &WebSocket::on_ready_read);
    connect(socket_, &QTcpSocket::disconnected, this, &WebSocket::on_disconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        qCDebug(log_push, "socket: %s", qUtf8Printable(socket_->errorString()));
        on_disconnected();
    });
    set_state(QAbstractSocket::ConnectingState);
    if (secure) {
        auto* tls = static_cast<QSslSocket*>(socket_);
        connect(tls, &QSslSocket::encrypted, this, &WebSocket::send_upgrade);
        tls->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)));
    } else {
        connect(socket_, &QTcpSocket::connected, this, &WebSocket::send_upgrade);
        socket_->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
    }
}

void WebSocket::sendTextMessage(const QString& message) {
    if (state_ == QAbstractSocket::ConnectedState) send_frame(text, message.toUtf8());
}

void WebSocket::close() {
    if (state_ == QAbstractSocket::ConnectedState) {
        send_close(normal_closure);
        set_state(QAbstractSocket::ClosingState);
        close_timer_.start(close_patience);
    } else if (state_ != QAbstractSocket::ClosingState) {
        abort();
    }
}

void WebSocket::abort() {
    close_timer_.stop();
    if (socket_) socket_->abort();
    set_state(QAbstractSocket::UnconnectedState);
}

void WebSocket::set_state(QAbstractSocket::SocketState state) {
    if (std::exchange(state_, state) != state) emit stateChanged(state);
}

// The opening handshake

void WebSocket::send_upgrade() {
    QByteArray resource = url_.path(QUrl::FullyEncoded).toUtf8();
    if (resource.isEmpty()) resource = "/";
    if (url_.hasQuery()) resource += '?' + url_.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url_.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':')) host = '[' + host + ']';
    if (url_.port() != -1) host += ':' + QByteArray::number(url_.port());

    socket_->write("GET " + resource + " HTTP/1.1\r\nHost: " + host +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key_ +
                   "\r\nSec-WebSocket-Version: 13\r\n\r\n");
}

void WebSocket::on_ready_read() {
    received_ += socket_->readAll();
    if (state_ == QAbstractSocket::ConnectingState && !read_upgrade_answer()) return;
    // A frame's signal may end the connection, or delete this, which deleteLater keeps for later.
    while (socket_ && state_ != QAbstractSocket::UnconnectedState && read_frame()) {
    }
}

// True once the upgrade is accepted; a refusal ends the connection.
bool WebSocket::read_upgrade_answer() {
    const qsizetype end = received_.indexOf("\r\n\r\n");
    if (end < 0) {
        if (received_.size() > max_upgrade_answer) fail(protocol_error);
        return false;
    }
    const QList<QByteArray> lines = received_.left(end).split('\n');
    received_.remove(0, end + 4);
    const QList<QByteArray> status = lines.front().trimmed().split(' ');
    const bool accepted = status.size() >= 2 && status[1] == "101" &&
                          header(lines, "Upgrade").compare("websocket", Qt::CaseInsensitive) == 0 &&
                          header(lines, "Connection").toLower().contains("upgrade") &&
                          header(lines, "Sec-WebSocket-Accept") == expected_accept(key_);
    if (!accepted) {
        qCInfo(log_push, "the upgrade was refused: %s", lines.front().trimmed().constData());
        fail(protocol_error);
        return false;
    }
    set_state(QAbstractSocket::ConnectedState);
    emit connected();
    return state_ == QAbstractSocket::ConnectedState;
}

// Frames

// Takes one whole frame from what has arrived, if there is one.
bool WebSocket::read_frame() {
    if (received_.size() < 2) return false;
    const auto first = static_cast<std::uint8_t>(received_[0]);
    const auto second = static_cast<std::uint8_t>(received_[1]);
    const bool final = first & 0x80;
    const std::uint8_t opcode = first & 0x0F;
    const bool is_control = opcode & 0x08;
    // No extension was agreed, and the service never masks.
    if ((first & 0x70) != 0 || (second & 0x80) != 0 || (is_control && !final)) {
        fail(protocol_error);
        return false;
    }

    std::uint64_t length = second & 0x7F;
    qsizetype header_size = 2;
    if (length == 126) {
        if (received_.size() < 4) return false;
        length = qFromBigEndian<quint16>(received_.constData() + 2);
        header_size = 4;
    } else if (length == 127) {
        if (received_.size() < 10) return false;
        length = qFromBigEndian<quint64>(received_.constData() + 2);
        header_size = 10;
    }
    if ((is_control && length > 125) || length > static_cast<std::uint64_t>(max_message_size)) {
        fail(is_control ? protocol_error : message_too_big);
        return false;
    }
    const auto size = static_cast<qsizetype>(length);
    if (received_.size() < header_size + size) return false;

    QByteArray payload = received_.mid(header_size, size);
    received_.remove(0, header_size + size);
    on_frame(opcode, final, std::move(payload));
    return true;
}

void WebSocket::on_frame(std::uint8_t opcode, bool final, QByteArray payload) {
    switch (opcode) {
        case text:
        case binary:
        case continuation: {
            const bool continues = opcode == continuation;
            if (continues != (message_opcode_ != 0)) return fail(protocol_error);
            if (!continues) {
                message_opcode_ = opcode;
                message_.clear();
            }
            if (message_.size() + payload.size() > max_message_size) return fail(message_too_big);
            message_ += payload;
            if (!final) return;
            const bool is_text = std::exchange(message_opcode_, 0) == text;
            if (is_text) emit textMessageReceived(QString::fromUtf8(std::exchange(message_, {})));
            return;
        }
        case ping: return send_frame(pong, payload);
        case pong: return;
        case close_frame: {
            close_code_ = payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : no_status;
            if (!close_sent_) send_close(close_code_ == no_status ? normal_closure : close_code_);
            set_state(QAbstractSocket::ClosingState);
            socket_->disconnectFromHost();
            return;
        }
        default: return fail(protocol_error);
    }
}

// What a client sends is masked.
void WebSocket::send_frame(std::uint8_t opcode, const QByteArray& payload) {
    QByteArray frame;
    frame.reserve(payload.size() + 14);
    frame += static_cast<char>(0x80 | opcode);
    const auto size = static_cast<quint64>(payload.size());
    if (size < 126) {
        frame += static_cast<char>(0x80 | size);
    } else if (size <= 0xFFFF) {
        frame += static_cast<char>(0x80 | 126);
        std::array<char, 2> length{};
        qToBigEndian(static_cast<quint16>(size), length.data());
        frame.append(length.data(), length.size());
    } else {
        frame += static_cast<char>(0x80 | 127);
        std::array<char, 8> length{};
        qToBigEndian(size, length.data());
        frame.append(length.data(), length.size());
    }
    const QByteArray mask = random_bytes(4);
    frame += mask;
    for (qsizetype i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    socket_->write(frame);
    socket_->flush();
}

void WebSocket::send_close(int code) {
    std::array<char, 2> payload{};
    qToBigEndian(static_cast<quint16>(code), payload.data());
    send_frame(close_frame, QByteArray(payload.data(), payload.size()));
    close_sent_ = true;
}

void WebSocket::fail(int code) {
    if (state_ == QAbstractSocket::ConnectedState) send_close(code);
    abort();
}

void WebSocket::on_disconnected() {
    close_timer_.stop();
    set_state(QAbstractSocket::UnconnectedState);
}

}  // namespace halvorune::desktop::api
