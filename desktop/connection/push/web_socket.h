// A WebSocket client connection (RFC 6455) for text messages, over TCP or TLS. It is our own because the
// push connection needs little of the protocol and must be bounded against a hostile server: a handshake
// answer, a frame and a whole message each have a size limit, and whatever breaks the protocol ends the
// connection. UI thread only; each object serves one connection.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>

class QSslSocket;

namespace halvorune::desktop::api {

class WebSocket final : public QObject {
    Q_OBJECT

public:
    // The close codes that this side sends or reports.
    enum CloseCode : int {
        normal = 1000,
        protocol_error = 1002,
        unsupported_data = 1003,
        abnormal = 1006,  // Never sent: the connection ended without a close frame.
        invalid_text = 1007,
        message_too_big = 1009,
    };

    struct Limits {
        qsizetype message_bytes = 16 * 1024 * 1024;
        qsizetype handshake_bytes = 16 * 1024;
        std::chrono::milliseconds close_wait{2000};  // For the server's answer to our close frame.
    };

    explicit WebSocket(const Limits& limits, QObject* parent = nullptr);
    explicit WebSocket(QObject* parent = nullptr) : WebSocket(Limits{}, parent) {}
    ~WebSocket() override;

    // A "ws" or "wss" address. `opened` or `closed` follows.
    void open(const QUrl& url);

    bool is_open() const { return state_ == State::open; }
    // What the server's close frame said, else `abnormal`.
    int close_code() const { return close_code_; }

    // Dropped unless the connection is open.
    void send_text(const QString& text);
    // Says goodbye with a close frame; `closed` follows once the server answers or a short wait ends.
    void close(CloseCode code = normal);
    // Ends the connection at once, without `closed`.
    void abort();

signals:
    void opened();
    void text_received(const QString& text);
    // Once, when a connection that `open` began has ended, also when it never opened.
    void closed();

private:
    enum class State : std::uint8_t { idle, connecting, handshake, open, closing, closed };
    enum Opcode : std::uint8_t {
        continuation = 0,
        text = 1,
        binary = 2,
        close_frame = 8,
        ping = 9,
        pong = 10
    };

    void on_connected();
    void on_ready_read();
    // Gives true once the connection is open.
    bool read_handshake();
    bool accepts_handshake(const QByteArray& answer) const;
    // Gives false once the connection has ended.
    bool read_frame();
    bool on_frame(std::uint8_t opcode, bool final, const QByteArray& payload);
    void on_close_frame(const QByteArray& payload);

    void send_frame(std::uint8_t opcode, const QByteArray& payload);
    void fail(CloseCode code);
    void finish();

    Limits limits_;
    QSslSocket* socket_;
    State state_ = State::idle;
    QByteArray key_;
    QByteArray request_;  // Until the socket is connected.
    QByteArray input_;
    QByteArray message_;  // A text message that comes in fragments.
    bool in_message_ = false;
    int close_code_ = abnormal;
    QTimer close_timer_;
};

}  // namespace halvorune::desktop::api
