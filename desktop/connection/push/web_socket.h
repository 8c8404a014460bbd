// A WebSocket client over TCP (ws://) or TLS (wss://): text messages, the closing handshake, and the answers
// to the service's pings. UI thread only.
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <cstdint>

class QTcpSocket;

namespace halvorune::desktop::api {

class WebSocket final : public QObject {
    Q_OBJECT

public:
    // The code of a connection that ended without a closing handshake, and of one that is still open.
    static constexpr int abnormal_closure = 1006;
    // The longest message taken; a longer one ends the connection.
    static constexpr qsizetype max_message_size = 16 * 1024 * 1024;

    explicit WebSocket(QObject* parent = nullptr);
    ~WebSocket() override;

    void open(const QUrl& url);
    // While connected; otherwise the message is dropped.
    void sendTextMessage(const QString& message);
    // Starts the closing handshake, after which the connection ends.
    void close();
    // Ends the connection at once.
    void abort();

    QAbstractSocket::SocketState state() const { return state_; }
    // What the service gave as the reason in its close frame.
    int closeCode() const { return close_code_; }

signals:
    // Once the service has accepted the upgrade.
    void connected();
    void textMessageReceived(const QString& message);
    void stateChanged(QAbstractSocket::SocketState state);

private:
    enum Opcode : std::uint8_t {
        continuation = 0,
        text = 1,
        binary = 2,
        close_frame = 8,
        ping = 9,
        pong = 10
    };

    void set_state(QAbstractSocket::SocketState state);
    void send_upgrade();
    void on_ready_read();
    bool read_upgrade_answer();
    bool read_frame();
    void on_frame(std::uint8_t opcode, bool final, QByteArray payload);
    void send_frame(std::uint8_t opcode, const QByteArray& payload);
    void send_close(int code);
    void fail(int code);
    void on_disconnected();

    QTcpSocket* socket_ = nullptr;
    QUrl url_;
    QByteArray key_;  // Of the upgrade request, which the answer must prove that it has read.
    QByteArray received_;
    QByteArray message_;               // The fragments of a message so far,
    std::uint8_t message_opcode_ = 0;  // which is text or binary; 0 between messages.
    bool close_sent_ = false;
    int close_code_ = abnormal_closure;
    QAbstractSocket::SocketState state_ = QAbstractSocket::UnconnectedState;
    QTimer close_timer_;  // How long the service may take to answer a close frame.
};

}  // namespace halvorune::desktop::api
