// The push endpoint: authenticates WebSocket clients, grants topics by role, and delivers events.
#pragma once

#include <QJsonObject>
#include <QSet>
#include <QWebSocketServer>

#include <map>
#include <vector>

#include "stage/model/store.h"

namespace halvorune::stage {

QString live_topic(const QString& organisation_id);
QString control_room_topic(const QString& organisation_id);
QString user_topic(const QString& user_id);

class PushServer {
public:
    PushServer(Store& store, const Settings& settings);
    ~PushServer();

    QUrl url() const;
    void publish(const QString& topic, const QString& type, const QString& organisation_id,
                 const QJsonObject& data);

    // While down it keeps its port, so that no other program can take it, and drops whoever calls.
    void set_up(bool up);
    void close_connections(int close_code);
    void send_text(const QString& text);
    int subscribers(const QString& topic) const;
    int authenticated_connections() const;
    const std::vector<QJsonObject>& messages() const { return messages_; }

private:
    struct Client {
        QString token;  // the last that was accepted
        QString user_id;
        QSet<QString> topics;
    };

    void accept();
    void receive(QWebSocket& socket, const QJsonObject& message);
    void answer_subscription(QWebSocket& socket, Client& client, const QJsonObject& message);
    const User* holder_of(const QString& token) const;
    bool may_read(const User& user, const QString& topic) const;
    std::vector<QWebSocket*> sockets() const;

    Store& store_;
    const Settings& settings_;
    std::map<QWebSocket*, Client> clients_;
    std::vector<QJsonObject> messages_;
    bool up_ = true;
    QWebSocketServer server_;
};

}  // namespace halvorune::stage
