#include "desktop/connection/push/web_socket_push_client.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include "desktop/api/formats.h"
#include "desktop/connection/push/web_socket.h"
#include "desktop/core/log_categories.h"
#include "desktop/core/timing.h"

namespace halvorune::desktop::api {
namespace {

constexpr int close_code_token_refused = 4401;

// Keeps the clients of a restarted server from all coming back in the same instant.
std::chrono::milliseconds with_jitter(std::chrono::milliseconds delay) {
    const double factor = 0.8 + 0.4 * QRandomGenerator::global()->generateDouble();
    return std::chrono::duration_cast<std::chrono::milliseconds>(delay * factor);
}

}  // namespace

WebSocketPushClient::WebSocketPushClient(QUrl url, const PushOptions& options, QObject* parent)
    : PushClient(parent),
      url_(std::move(url)),
      options_(options),
      reconnect_delay_(options.first_reconnect_delay, options.max_reconnect_delay, options.ping_interval) {
    connect_single_shot(reconnect_timer_, this, &WebSocketPushClient::open_connection);
    connect_single_shot(pong_timer_, this, &WebSocketPushClient::on_pong_timeout);
    connect(&ping_timer_, &QTimer::timeout, this, &WebSocketPushClient::on_ping_tick);
}

WebSocketPushClient::~WebSocketPushClient() {
    drop_socket(Farewell::none);
}

void WebSocketPushClient::subscribe(const QString& channel) {
    if (channel.isEmpty()) return;
    if (++topic_counts_[channel] == 1 && connected_) send_subscribe(channel);
}

void WebSocketPushClient::unsubscribe(const QString& channel) {
    const auto count = topic_counts_.find(channel);
    if (count == topic_counts_.end() || --*count > 0) return;
    topic_counts_.erase(count);
    if (connected_) send_topic_request("unsubscribe", channel);
}

void WebSocketPushClient::set_token(const QString& token) {
    token_ = token;
    if (socket_ && !token.isEmpty()) {
        send_auth();  // Also before the first pong: the old token may have gone out already.
    } else if (!reconnect_timer_.isActive()) {
        open_connection();
    }
}

void WebSocketPushClient::start() {
    if (std::exchange(enabled_, true)) return;
    reconnect_delay_.reset();
    open_connection();
}

void WebSocketPushClient::stop() {
    enabled_ = false;
    reconnect_timer_.stop();
    drop_socket(Farewell::close_frame);
    set_connected(false);
}

// The connection

void WebSocketPushClient::open_connection() {
    if (!enabled_ || !url_.isValid() || token_.isEmpty() || socket_) return;

    qCDebug(log_push, "connecting to %s", qUtf8Printable(url_.toString()));
    socket_ = new WebSocket({.message_bytes = options_.most_message_bytes}, this);
    connect(socket_, &WebSocket::opened, this, &WebSocketPushClient::on_socket_open);
    connect(socket_, &WebSocket::text_received, this, &WebSocketPushClient::on_message);
    connect(socket_, &WebSocket::closed, this, &WebSocketPushClient::on_socket_closed);
    pong_timer_.start(options_.pong_timeout);
    socket_->open(url_);
}

void WebSocketPushClient::on_socket_open() {
    pong_timer_.start(options_.pong_timeout);
    send_auth();
    send({{"type", "ping"}});
}

void WebSocketPushClient::on_socket_closed() {
    const int close_code = socket_->close_code();
    if (close_code == close_code_token_refused) return on_token_refused();
    drop_socket(Farewell::none);
    reconnect_later(close_code);
}

void WebSocketPushClient::on_ping_tick() {
    if (!pong_timer_.isActive()) pong_timer_.start(options_.pong_timeout);
    send({{"type", "ping"}});
}

void WebSocketPushClient::on_pong_timeout() {
    qCInfo(log_push, "no pong within %lld ms: reconnecting", qint64{options_.pong_timeout.count()});
    drop_socket(Farewell::none);
    reconnect_later(WebSocket::abnormal);
}

void WebSocketPushClient::on_token_refused() {
    drop_socket(Farewell::close_frame);
    reconnect_later(close_code_token_refused);
    qCInfo(log_push, "the token was refused");
    emit unauthenticated();
}

void WebSocketPushClient::reconnect_later(int close_code) {
    reconnect_timer_.start(with_jitter(reconnect_delay_.on_ended(options_.clock->now(), close_code)));
    set_connected(false);
}

void WebSocketPushClient::drop_socket(Farewell farewell) {
    ping_timer_.stop();
    pong_timer_.stop();
    pending_answers_.clear();

    WebSocket* socket = std::exchange(socket_, nullptr);
    if (!socket) return;
    socket->disconnect(this);
    if (farewell == Farewell::close_frame && socket->is_open()) {
        // It goes once the server has answered the close frame, or the wait for that has ended.
        connect(socket, &WebSocket::closed, socket, &QObject::deleteLater);
        socket->close();
        return;
    }
    socket->abort();
    socket->deleteLater();  // This may be one of its own signals.
}

void WebSocketPushClient::set_connected(bool is_connected) {
    if (std::exchange(connected_, is_connected) == is_connected) return;
    qCInfo(log_push, "%s", is_connected ? "connected" : "disconnected");
    emit connected(is_connected);
}

// Messages from the service

void WebSocketPushClient::on_message(const QString& text) {
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message["type"].toString();
    if (type == "pong") {
        on_pong();
    } else if (type == "event") {
        on_event(message);
    } else if (type == "ack") {
        on_ack(message["id"].toString());
    } else if (type == "error") {
        on_error(message["id"].toString(), message["code"].toString());
    }
}

void WebSocketPushClient::on_pong() {
    pong_timer_.stop();
    if (connected_) return;

    reconnect_delay_.on_answered(options_.clock->now());
    ping_timer_.start(options_.ping_interval);
    // Subscribing first leaves no gap between what listeners read again on `connected` and the events.
    for (const QString& channel : topic_counts_.keys()) send_subscribe(channel);
    if (socket_) set_connected(true);
}

void WebSocketPushClient::on_event(const QJsonObject& message) {
    const QString channel = message["channel"].toString();
    const QJsonObject envelope = message["event"].toObject();
    if (topic_counts_.contains(channel) && !envelope.isEmpty()) emit event_received(channel, envelope);
}

void WebSocketPushClient::on_ack(const QString& id) {
    const QString channel = pending_answers_.take(id);
    if (channel.isEmpty()) return;
    qCDebug(log_push, "subscribed to %s", qUtf8Printable(channel));
    emit subscribed(channel);
}

void WebSocketPushClient::on_error(const QString& id, const QString& code) {
    const bool blames_token = code == "unauthenticated";
    if (const QString channel = pending_answers_.take(id); !channel.isEmpty()) {
        qCWarning(log_push, "subscribe to %s refused: %s", qUtf8Printable(channel), qUtf8Printable(code));
        emit subscription_refused(channel, code);
        if (blames_token) emit unauthenticated();
    } else if (blames_token && id.isEmpty()) {
        on_token_refused();
    }
}

void WebSocketPushClient::check_answer(const QString& id) {
    const QString channel = pending_answers_.take(id);
    if (!topic_counts_.contains(channel)) return;

    qCWarning(log_push, "subscribe to %s: no answer in %lld ms; asking again", qUtf8Printable(channel),
              qint64{options_.answer_timeout.count()});
    send_subscribe(channel);
    emit subscription_refused(channel, "no_answer");
}

// Messages to the service

void WebSocketPushClient::send(const QJsonObject& message) {
    if (socket_) socket_->send_text(QString::fromUtf8(compact_json(message)));
}

void WebSocketPushClient::send_auth() {
    send({{"type", "auth"}, {"token", token_}});
}

void WebSocketPushClient::send_subscribe(const QString& channel) {
    const QString id = send_topic_request("subscribe", channel);
    pending_answers_[id] = channel;
    QTimer::singleShot(options_.answer_timeout, Qt::PreciseTimer, this, [this, id] { check_answer(id); });
}

QString WebSocketPushClient::send_topic_request(const QString& type, const QString& channel) {
    QString id = type.front() + QString::number(message_counter_++);
    send({{"type", type}, {"id", id}, {"channel", channel}});
    return id;
}

}  // namespace halvorune::desktop::api
