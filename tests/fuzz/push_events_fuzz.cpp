// Messages from the push service, through the client, to the organisation's live events. Whatever the
// service sends, the connection goes on carrying events, and each live event that comes out is one that the
// service sent on the organisation's own topic.
#include <QCoreApplication>
#include <QJsonDocument>

#include "desktop/api/live_events.h"
#include "desktop/connection/push/web_socket_push_client.h"
#include "tests/fuzz/input.h"
#include "tests/fuzz/require.h"
#include "tests/support/qt.h"
#include "tests/support/web_socket_server.h"

namespace halvorune::desktop::api {
namespace {

const QString organisation = "org-1";

QByteArray text_frame(const QJsonObject& message) {
    return test::server_frame(0x81, QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// A push service that accepts every token and subscription.
struct Service {
    Service() {
        server.on_frame = [this](int, const QByteArray& payload) {
            const QJsonObject message = QJsonDocument::fromJson(payload).object();
            if (message["type"].toString() == u"ping") server.write(text_frame({{"type", "pong"}}));
            if (message["type"].toString() == u"subscribe")
                server.write(text_frame({{"type", "ack"}, {"id", message["id"]}}));
        };
        client.set_token("token");
        client.start();
    }

    test::WebSocketServer server;
    WebSocketPushClient client{server.url("/push"),
                               PushOptions{.first_reconnect_delay = std::chrono::milliseconds(1),
                                           .max_reconnect_delay = std::chrono::milliseconds(10)}};
    LiveEvents events{client, organisation};
};

bool was_sent(const QList<QByteArray>& messages, const QString& type, const QJsonObject& data) {
    return std::ranges::any_of(messages, [&](const QByteArray& text) {
        const QJsonObject message = QJsonDocument::fromJson(text).object();
        const QJsonObject event = message["event"].toObject();
        return message["type"].toString() == u"event" && message["channel"] == live_topic(organisation) &&
               event["org"] == organisation && event["type"].toString() == type &&
               event["data"].toObject() == data;
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Service* const service = new Service;
    static int round = 0;

    // Each piece between NULs is one text message. Text that is no UTF-8 ends the connection, which the
    // WebSocket's own target tries.
    QList<QByteArray> messages = test::bytes_of(data, size).split('\0');
    for (QByteArray& message : messages) message = QString::fromUtf8(message).toUtf8();
    const QJsonObject last{{"round", ++round}};
    messages.append(
        QJsonDocument(
            QJsonObject{{"type", "event"},
                        {"channel", live_topic(organisation)},
                        {"event", QJsonObject{{"org", organisation}, {"type", "note.set"}, {"data", last}}}})
            .toJson(QJsonDocument::Compact));

    std::vector<std::pair<QString, QJsonObject>> received;
    const QMetaObject::Connection listening = QObject::connect(
        &service->events, &LiveEvents::received,
        [&](const QString& type, const QJsonObject& event) { received.emplace_back(type, event); });
    // The last message is sent again each time the connection comes back: one of the others may have ended
    // the last connection, as a message that is no UTF-8 or a refusal of the token does.
    bool sent = false, resend = false;
    const QMetaObject::Connection resending = QObject::connect(
        &service->client, &PushClient::connected, [&](bool up) { resend = resend || (sent && !up); });
    const bool arrived = test::run_until([&] {
        if (service->client.is_connected() && (!sent || resend)) {
            QByteArray frames;
            for (const QByteArray& message : sent ? messages.mid(messages.size() - 1) : messages)
                frames += test::server_frame(0x81, message);
            service->server.write(frames);
            sent = true;
            resend = false;
        }
        return !received.empty() && received.back().second == last;
    });
    QObject::disconnect(listening);
    QObject::disconnect(resending);

    test::require(arrived);
    for (const auto& [type, event] : received) test::require(was_sent(messages, type, event));
    return 0;
}

}  // namespace halvorune::desktop::api
