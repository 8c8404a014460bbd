#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include "tests/desktop/connection/connection_fixture.h"

namespace halvorune::desktop::api {
namespace {

class Push : public testing::Test {
protected:
    void start(const QString& email = seeded::member) {
        push.emplace(stage.push_url(), options);
        QObject::connect(&*push, &PushClient::connected, [this](bool up) { changes.push_back(up); });
        QObject::connect(&*push, &WebSocketPushClient::unauthenticated, [this] { ++refusals; });
        QObject::connect(&*push, &PushClient::event_received,
                         [this](const QString&, const QJsonObject& event) { last_event = event; });
        push->subscribe(topic);
        push->start();
        push->set_token(stage.issue_token(email));
    }

    // Publishes until an event gets through, which it does once the topic is subscribed on a live connection.
    bool events_arrive() {
        const QJsonObject data{{"round", ++round}};
        return run_until([&] {
            stage.publish(topic, "note.set", data);
            return last_event["data"] == data;
        });
    }

    int sent(const QString& type) const {
        return std::ranges::count_if(stage.push_messages(),
                                     [&](const QJsonObject& message) { return message["type"] == type; });
    }

    stage::Stage stage;
    const QString topic = live_topic(stage.organisation_id());
    PushOptions options{.first_reconnect_delay = 10ms, .max_reconnect_delay = 100ms};
    std::vector<bool> changes;
    int refusals = 0;
    int round = 0;
    QJsonObject last_event;
    std::optional<WebSocketPushClient> push;
};

TEST_F(Push, SubscribesAgainAfterAServerRestart) {
    start();
    ASSERT_TRUE(events_arrive());
    stage.set_push_up(false);
    ASSERT_TRUE(run_until([&] { return !push->is_connected(); }));
    QTest::qWait(50);  // A few attempts that find nobody.
    stage.set_push_up(true);

    ASSERT_TRUE(events_arrive());
    EXPECT_THAT(changes, testing::ElementsAre(true, false, true));
    EXPECT_EQ(refusals, 0);
}

TEST_F(Push, SubscribesAgainAfterWithheldPongs) {
    options.ping_interval = 20ms;
    options.pong_timeout = 500ms;
    start();
    ASSERT_TRUE(events_arrive());

    stage.settings().withhold_pongs = true;
    ASSERT_TRUE(run_until([&] { return !push->is_connected(); }));
    stage.settings().withhold_pongs = false;
    EXPECT_TRUE(run_until([&] { return push->is_connected(); }));
    EXPECT_TRUE(events_arrive());
}

TEST_F(Push, GivesUpOnAServerThatNeverShakesHands) {
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    const QSignalSpy attempts(&mute, &QTcpServer::newConnection);
    options.pong_timeout = 50ms;
    WebSocketPushClient client(QUrl("ws://127.0.0.1:" + QString::number(mute.serverPort())), options);
    client.set_token("token");
    client.start();
    EXPECT_TRUE(run_until([&] { return attempts.count() >= 2; }));
}

TEST_F(Push, AMessagePastTheBoundDropsTheConnection) {
    QWebSocketServer hostile("hostile", QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(hostile.listen(QHostAddress::LocalHost));
    const auto event = [](qsizetype size) {
        QByteArray message = R"({"type": "event", "channel": "t", "event": {"size": )" +
                             QByteArray::number(size) + R"(, "pad": ")";
        message += QByteArray(size - message.size() - 3, 'x') + "\"}}";
        return QString::fromUtf8(message);
    };
    QObject::connect(&hostile, &QWebSocketServer::newConnection, [&] {
        QWebSocket* socket = hostile.nextPendingConnection();
        socket->setParent(&hostile);
        QObject::connect(socket, &QWebSocket::textMessageReceived, [socket, event](const QString& text) {
            const QString type = QJsonDocument::fromJson(text.toUtf8())["type"].toString();
            if (type == "ping") socket->sendTextMessage(R"({"type": "pong"})");
            if (type != "subscribe") return;
            for (const qsizetype size : {60'000, 70'000, 100}) socket->sendTextMessage(event(size));
        });
    });

    options.most_message_bytes = 64 * 1024;
    WebSocketPushClient client(QUrl("ws://127.0.0.1:" + QString::number(hostile.serverPort())), options);
    std::vector<int> sizes;
    QObject::connect(&client, &PushClient::event_received, [&](const QString&, const QJsonObject& event) {
        sizes.push_back(event["size"].toInt());
    });
    QObject::connect(&client, &PushClient::connected, [this](bool up) { changes.push_back(up); });
    client.subscribe("t");
    client.set_token("token");
    client.start();

    ASSERT_TRUE(run_until([&] { return changes.size() >= 3; }));
    EXPECT_THAT(changes, testing::ElementsAre(true, false, true));
    ASSERT_TRUE(run_until([&] { return sizes.size() >= 2; }));
    EXPECT_THAT(sizes, testing::Each(60'000));
}

TEST_F(Push, AGigabyteMessageIsRefusedFromItsHeader) {
    QTcpServer hostile;
    ASSERT_TRUE(hostile.listen(QHostAddress::LocalHost));
    QTcpSocket* peer = nullptr;
    bool dropped = false;
    QTimer drip;
    QObject::connect(&hostile, &QTcpServer::newConnection, [&] {
        peer = hostile.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::disconnected, [&] { dropped = true; });
        QObject::connect(peer, &QTcpSocket::readyRead, [&] {
            const QByteArray handshake = peer->peek(peer->bytesAvailable());
            if (!handshake.contains("\r\n\r\n")) return;
            QObject::disconnect(peer, &QTcpSocket::readyRead, nullptr, nullptr);
            const qsizetype at = handshake.indexOf("Sec-WebSocket-Key:") + 18;
            const QByteArray key = handshake.sliced(at, handshake.indexOf('\n', at) - at).trimmed();
            const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                               QCryptographicHash::Sha1)
                                          .toBase64();
            peer->write(
                "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Accept: " +
                accept + "\r\n\r\n");
            // A text frame that says a gigabyte follows, and then its first bytes, slowly.
            peer->write(QByteArray::fromHex("817f0000000040000000"));
            drip.start(100);
        });
    });
    QObject::connect(&drip, &QTimer::timeout, [&] {
        if (peer && !dropped) peer->write(QByteArray(1024, 'x'));
    });

    options.pong_timeout = 1h;
    WebSocketPushClient client(QUrl("ws://127.0.0.1:" + QString::number(hostile.serverPort())), options);
    client.set_token("token");
    client.start();
    EXPECT_TRUE(run_until([&] { return dropped; }));
}

TEST_F(Push, OnlyARealRefusalBlamesTheToken) {
    start();
    ASSERT_TRUE(events_arrive());
    stage.close_push_connections(4401);
    ASSERT_TRUE(run_until([&] { return refusals == 1; }));

    ASSERT_TRUE(events_arrive());
    stage.restart_push();
    ASSERT_TRUE(events_arrive());
    EXPECT_EQ(refusals, 1);

    push->set_token("forged");
    ASSERT_TRUE(run_until([&] { return refusals >= 3; }));
    push->set_token(stage.issue_token(seeded::member));
    EXPECT_TRUE(events_arrive());
}

TEST_F(Push, ATokenRenewedBeforeTheFirstPongReachesTheService) {
    options.pong_timeout = 1h;
    stage.settings().withhold_pongs = true;
    start();
    ASSERT_TRUE(run_until([&] { return sent("ping") == 1; }));

    const QString renewed = stage.issue_token(seeded::member);
    push->set_token(renewed);
    EXPECT_TRUE(run_until([&] { return stage.push_messages().back().value("token") == renewed; }));
}

TEST_F(Push, ATopicIsHeldUntilItsLastHolderLetsGo) {
    start();
    ASSERT_TRUE(events_arrive());
    push->subscribe(topic);
    push->unsubscribe(topic);
    push->unsubscribe("/never/subscribed");
    ASSERT_TRUE(events_arrive());

    push->unsubscribe(topic);
    ASSERT_TRUE(run_until([&] { return stage.subscribers(topic) == 0; }));
    EXPECT_EQ(sent("subscribe"), 1);
    EXPECT_EQ(sent("unsubscribe"), 1);
}

TEST_F(Push, ARefusedSubscriptionIsReportedAndAnUnansweredOneAskedForAgain) {
    options.answer_timeout = 50ms;
    stage.settings().withhold_acks = true;
    start(seeded::viewer);
    const QSignalSpy refused(&*push, &PushClient::subscription_refused);
    const QSignalSpy subscribed(&*push, &WebSocketPushClient::subscribed);
    ASSERT_TRUE(run_until([&] { return refused.contains({topic, "no_answer"}); }));

    stage.settings().withhold_acks = false;
    push->subscribe(stage.control_room_topic());
    EXPECT_TRUE(run_until([&] { return subscribed.contains(QVariantList{topic}); }));
    EXPECT_TRUE(run_until([&] { return refused.contains({stage.control_room_topic(), "forbidden"}); }));
}

}  // namespace
}  // namespace halvorune::desktop::api
