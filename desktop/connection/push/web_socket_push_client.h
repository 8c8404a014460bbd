// The push connection: one WebSocket, authenticated with the member's token and watched with pings. After
// a drop it reconnects by itself and subscribes every wanted topic again. UI thread only.
#pragma once

#include <QHash>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>

#include "base/clock.h"
#include "desktop/api/push_client.h"
#include "desktop/connection/push/reconnect_delay.h"

namespace halvorune::desktop::api {

class WebSocket;

struct PushOptions {
    std::chrono::milliseconds first_reconnect_delay{500};
    std::chrono::milliseconds max_reconnect_delay{10'000};
    std::chrono::milliseconds ping_interval{20'000};
    std::chrono::milliseconds pong_timeout{10'000};    // Also the time that connecting may take.
    std::chrono::milliseconds answer_timeout{10'000};  // After which a subscription is asked for again.
    qsizetype most_message_bytes = 4 * 1024 * 1024;    // Far above the largest event; a longer one drops.
    const Clock* clock = &system_clock();              // Times how long a connection lasted.
};

class WebSocketPushClient final : public PushClient {
    Q_OBJECT

public:
    explicit WebSocketPushClient(QUrl url, const PushOptions& options = {}, QObject* parent = nullptr);
    ~WebSocketPushClient() override;

    void subscribe(const QString& channel) override;
    void unsubscribe(const QString& channel) override;
    bool is_connected() const override { return connected_; }

    // It connects while it is started and has a token. An open connection is given the new token.
    void set_token(const QString& token);
    void start();
    void stop();

signals:
    void subscribed(const QString& channel);

    // The service refused the token. The client keeps trying until it is given another or stopped.
    void unauthenticated();

private:
    enum class Farewell { close_frame, none };

    void open_connection();
    void on_socket_open();
    void on_socket_closed();
    void on_ping_tick();
    void on_pong_timeout();
    void reconnect_later(int close_code);
    void on_token_refused();
    void drop_socket(Farewell farewell);
    void set_connected(bool is_connected);

    void on_message(const QString& text);
    void on_pong();
    void on_event(const QJsonObject& message);
    void on_ack(const QString& id);
    void on_error(const QString& id, const QString& code);
    void check_answer(const QString& id);

    void send(const QJsonObject& message);
    void send_auth();
    void send_subscribe(const QString& channel);
    QString send_topic_request(const QString& type, const QString& channel);

    QUrl url_;
    PushOptions options_;
    QString token_;
    bool enabled_ = false;

    WebSocket* socket_ = nullptr;  // A new one for each attempt.
    bool connected_ = false;       // The first pong has come, which is how the service accepts a token.

    QHash<QString, int> topic_counts_;
    QHash<QString, QString> pending_answers_;  // The topics of unanswered subscriptions, by message id.
    std::int64_t message_counter_ = 1;

    ReconnectDelay reconnect_delay_;
    QTimer reconnect_timer_;
    QTimer ping_timer_;
    QTimer pong_timer_;
};

}  // namespace halvorune::desktop::api
