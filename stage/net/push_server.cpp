#include "stage/net/push_server.h"

#include <QJsonDocument>
#include <QWebSocket>

#include "stage/model/texts.h"
#include "stage/model/tokens.h"

namespace halvorune::stage {
namespace {

constexpr auto token_refused = static_cast<QWebSocketProtocol::CloseCode>(4401);

void send(QWebSocket& socket, const QJsonObject& message) {
    socket.sendTextMessage(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

}  // namespace

QString live_topic(const QString& organisation_id) {
    return "/org/" + organisation_id + "/live";
}

QString control_room_topic(const QString& organisation_id) {
    return "/org/" + organisation_id + "/control-room";
}

QString user_topic(const QString& user_id) {
    return "/user/" + user_id;
}

PushServer::PushServer(Store& store, const Settings& settings)
    : store_(store), settings_(settings), server_("halvorune-stage", QWebSocketServer::NonSecureMode) {
    if (!server_.listen(QHostAddress::LocalHost)) qFatal("the stage can't listen on loopback");
    QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] { accept(); });
}

PushServer::~PushServer() {
    set_up(false);
}

QUrl PushServer::url() const {
    return server_.serverUrl();
}

void PushServer::publish(const QString& topic, const QString& type, const QString& organisation_id,
                         const QJsonObject& data) {
    if (settings_.drop_events) return;
    const QJsonObject event{
        {"type", type}, {"org", organisation_id}, {"at", time_text(now())}, {"data", data}};
    for (const auto& [socket, client] : clients_) {
        // Asked again for every event, because access can end while a subscription stands.
        if (client.topics.contains(topic) && may_read(store_.users.at(client.user_id), topic)) {
            send(*socket, {{"type", "event"}, {"channel", topic}, {"event", event}});
        }
    }
}

void PushServer::set_up(bool up) {
    up_ = up;
    if (up) return;
    for (QWebSocket* socket : sockets()) socket->abort();
}

void PushServer::close_connections(int close_code) {
    for (QWebSocket* socket : sockets())
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(close_code));
}

void PushServer::send_text(const QString& text) {
    for (QWebSocket* socket : sockets()) socket->sendTextMessage(text);
}

int PushServer::subscribers(const QString& topic) const {
    return static_cast<int>(std::ranges::count_if(
        clients_, [&](const auto& entry) { return entry.second.topics.contains(topic); }));
}

int PushServer::authenticated_connections() const {
    return static_cast<int>(
        std::ranges::count_if(clients_, [](const auto& entry) { return !entry.second.token.isEmpty(); }));
}

void PushServer::accept() {
    while (QWebSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(&server_);
        clients_.emplace(socket, Client{});
        QObject::connect(socket, &QWebSocket::textMessageReceived, &server_,
                         [this, socket](const QString& text) {
                             receive(*socket, QJsonDocument::fromJson(text.toUtf8()).object());
                         });
        QObject::connect(socket, &QWebSocket::disconnected, &server_, [this, socket] {
            clients_.erase(socket);
            socket->deleteLater();
        });
        if (!up_) socket->abort();
    }
}

void PushServer::receive(QWebSocket& socket, const QJsonObject& message) {
    if (!clients_.contains(&socket)) return;
    if (settings_.list_requests) messages_.push_back(message);
    Client& client = clients_.at(&socket);
    const QString type = message["type"].toString();

    const QString token = type == "auth" ? message["token"].toString() : client.token;
    const User* user = holder_of(token);
    if (!user) {
        client = {};
        socket.close(token_refused);
        return;
    }
    client.token = token;
    client.user_id = user->id;

    if (type == "ping" && !settings_.withhold_pongs) send(socket, {{"type", "pong"}});
    if (type == "subscribe" || type == "unsubscribe") answer_subscription(socket, client, message);
}

void PushServer::answer_subscription(QWebSocket& socket, Client& client, const QJsonObject& message) {
    if (settings_.withhold_acks) return;
    const QString topic = message["channel"].toString();
    if (message["type"] == "unsubscribe") {
        client.topics.remove(topic);
    } else if (may_read(store_.users.at(client.user_id), topic)) {
        client.topics.insert(topic);
    } else {
        send(socket, {{"type", "error"}, {"id", message["id"]}, {"code", "forbidden"}});
        return;
    }
    send(socket, {{"type", "ack"}, {"id", message["id"]}});
}

const User* PushServer::holder_of(const QString& token) const {
    const SignIn* sign_in = sign_in_of(store_, token);
    return sign_in && end_reason(*sign_in).isEmpty() ? &store_.users.at(sign_in->user_id) : nullptr;
}

bool PushServer::may_read(const User& user, const QString& topic) const {
    if (topic == user_topic(user.id)) return true;
    const QString organisation_id = topic.section('/', 2, 2);
    const std::optional<Role> role = store_.role_in(user, organisation_id);
    if (topic == live_topic(organisation_id)) return role.has_value();
    return topic == control_room_topic(organisation_id) && role >= Role::member;
}

// A copy, because closing a socket may remove it from `clients_` at once.
std::vector<QWebSocket*> PushServer::sockets() const {
    std::vector<QWebSocket*> open;
    for (const auto& entry : clients_) open.push_back(entry.first);
    return open;
}

}  // namespace halvorune::stage
