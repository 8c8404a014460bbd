// A WebSocket client connection (RFC 6455) for text messages, over TCP or TLS. It is our own because the
// push connection needs little of the protocol and must be bounded against a hostile server: a handshake
// answer, a message and the number of its fragments each have a limit, and so has what waits to be sent;
// whatever breaks the protocol ends the connection. Binary messages are read and passed over. It is
// dialled as the API's connections are: through the proxy that the system names for the address's HTTP
// counterpart (a tunnel of our own through an HTTP proxy, whose answer has the same bounds), a host's
// addresses raced.
//
// It keeps no time of its own: connecting, TLS, the handshake and a frame that stops half-way take as long
// as the server makes them, so its owner must bound them (the push client's pong timer does: no answer can
// come while any of them hangs). Only the closing handshake has a wait of its own. UI thread only; each
// object serves one connection.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>

#include "desktop/connection/http/http_dialer.h"

class QSslSocket;

namespace halvorune::desktop::api {

class WebSocket final : public QObject {
    Q_OBJECT

public:
    // The close codes that this side sends or reports.
    enum CloseCode : int {
        normal = 1000,
        protocol_error = 1002,
        no_status = 1005,  // Never sent: the close frame carried no code.
        abnormal = 1006,   // Never sent: the connection ended without a close frame.
        invalid_text = 1007,
        message_too_big = 1009,
    };

    struct Limits {
        qsizetype message_bytes = 16 * 1024 * 1024;
        int message_frames = 4096;  // Each costs work even when it is empty.
        qsizetype handshake_bytes = 16 * 1024;
        qsizetype unsent_bytes = 1024 * 1024;        // Past it, `send_text` ends the connection.
        std::chrono::milliseconds close_wait{2000};  // For the server's answer to our close frame.
    };

    explicit WebSocket(const Limits& limits, QObject* parent = nullptr);
    explicit WebSocket(QObject* parent = nullptr) : WebSocket(Limits{}, parent) {}
    ~WebSocket() override;

    // A "ws" or "wss" address. `opened` or `closed` follows.
    void open(const QUrl& url);

    bool is_open() const { return state_ == State::open; }
    // The code of the close frame that began the closing: the server's, or the one that this side sent when
    // it left a server that broke the protocol or a bound; `abnormal` when the connection ended without one.
    int close_code() const { return close_code_; }

    // Dropped unless the connection is open. A server that reads too little to take it has the connection
    // ended at once, without a close frame, which could not pass either.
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
    // Once it has failed, the connection reads nothing more, not even a close frame.
    enum class State : std::uint8_t { idle, connecting, handshake, open, closing, failed, closed };
    enum class Message : std::uint8_t { none, text, binary };
    enum Opcode : std::uint8_t {
        continuation = 0,
        text = 1,
        binary = 2,
        close_frame = 8,
        ping = 9,
        pong = 10
    };

    void on_dialled(QSslSocket* socket);
    void on_connected();
    void on_ready_read();
    // Gives true once the connection is open.
    bool read_handshake();
    bool accepts_handshake(const QByteArray& answer) const;
    // Gives false when no whole frame is left, or once the connection has ended.
    bool read_frame();
    bool on_frame(std::uint8_t opcode, bool final, QByteArrayView payload);
    bool on_data_frame(std::uint8_t opcode, bool final, QByteArrayView payload);
    void on_close_frame(QByteArrayView payload);

    qint64 unsent_bytes() const;
    void send_frame(std::uint8_t opcode, QByteArrayView payload);
    void fail(CloseCode code);
    void end_now();
    void finish();
    void drop_connection();

    Limits limits_;
    Resolver resolver_ = system_resolver();
    TlsSessions* sessions_;
    Dialer* dialer_ = nullptr;
    QSslSocket* socket_ = nullptr;  // Once connected.
    State state_ = State::idle;
    QByteArray key_;
    QByteArray request_;  // Until the socket is connected.
    QByteArray input_;
    qsizetype read_at_ = 0;  // The frames before it are read; they leave `input_` together, at the end.
    Message message_ = Message::none;  // The kind of the message whose fragments are coming.
    QByteArray text_;                  // What came of it so far, when it is text.
    qsizetype message_bytes_ = 0;
    int message_frames_ = 0;
    int close_code_ = abnormal;
    QTimer close_timer_;
};

}  // namespace halvorune::desktop::api
