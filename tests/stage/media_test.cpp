/*
 * Tests the relay's tickets from end to end: they are issued through the stage's API and shown to
 * the relay over UDP, and the verdicts are checked along with what the API and the push channel
 * say. MediaTest starts an uplink session and a broadcast for each test, watch() obtains a
 * viewer's bundle, and a Peer carries a bundle to the relay address written in it. The stage
 * remembers who was admitted, replaced or revoked, so the order of calls within a test matters.
 */
#include <QUdpSocket>

#include "crypto/ticket_verifier.h"
#include "media/transport/media_ticket.h"
#include "media/transport/wire/messages.h"
#include "tests/stage/clients.h"

namespace halvorune::stage {
namespace {

using media::TicketAudience;
using media::TicketKind;
using media::VerdictCode;

std::vector<std::uint8_t> ticket_bytes(const QJsonObject& bundle) {
    const QByteArray bytes = QByteArray::fromBase64(bundle["ticket_b64"].toString().toLatin1());
    return {bytes.begin(), bytes.end()};
}

std::uint32_t stream_of(const QJsonObject& bundle) {
    // Read as 64 bits before narrowing, since an id above 2147483647 doesn't fit the int of
    // toInt().
    return static_cast<std::uint32_t>(bundle["stream_id"].toInteger());
}

// A socket that shows one ticket to the relay that its bundle names.
class Peer {
public:
    // The system picks a free port, so two peers in one test have different addresses at the
    // relay.
    explicit Peer(QJsonObject bundle) : bundle_(std::move(bundle)) { socket_.bind(QHostAddress::LocalHost); }

    // Shows the ticket under a new sequence number and polls until the verdict to it arrives. With
    // no verdict in time the test fails, and not_admitted is returned so that the caller still has
    // a value.
    VerdictCode present() {
        const std::vector<std::uint8_t> ticket = ticket_bytes(bundle_);
        send(media::write_control({stream_of(bundle_), ++sequence_, ticket}, buffer_));
        std::optional<VerdictCode> code;
        EXPECT_TRUE(test::run_until([&] { return (code = read_verdict()).has_value(); }));
        return code.value_or(VerdictCode::not_admitted);
    }

    // Sent under the sequence of the last presentation, with no answer waited for. The same figure
    // fills all three latency fields.
    void report_latency(double ms) {
        send(media::write_viewer_report({.stream_id = stream_of(bundle_),
                                         .sequence = sequence_,
                                         .interval_ms = 2000,
                                         .latency = {ms, ms, ms}},
                                        buffer_));
    }

private:
    void send(std::size_t size) {
        const QJsonValue relay = bundle_.value("relay");
        socket_.writeDatagram(QByteArrayView(buffer_.data(), size).toByteArray(),
                              QHostAddress(relay["host"].toString()), relay["port"].toInt());
    }

    std::optional<VerdictCode> read_verdict() {
        const qint64 size = socket_.readDatagram(reinterpret_cast<char*>(buffer_.data()), buffer_.size());
        if (size <= 0) return std::nullopt;
        const auto verdict = media::parse_verdict({buffer_.data(), static_cast<std::size_t>(size)});
        // A verdict to an earlier presentation is dropped. A peer replaced after its first
        // presentation may still have a message numbered 1 queued when it asks again as 2, and
        // taking that one would answer the wrong question.
        return verdict && verdict->sequence == sequence_ ? std::optional(verdict->code) : std::nullopt;
    }

    QJsonObject bundle_;
    QUdpSocket socket_;
    media::MessageBuffer buffer_{};
    std::uint32_t sequence_ = 0;
};

class MediaTest : public StageTest {
protected:
    QJsonObject watch(const QString& email, const QString& device_id) {
        return stage.call(email, "issue_viewer_ticket", broadcast, {{"device_id", device_id}}).body;
    }

    QJsonObject watch(const QString& email) { return watch(email, stage.add_device(email)); }

    // These three are made in order of declaration, so the session is started before the channel
    // goes live.
    const QJsonObject uplink{{"uplink_session_id", stage.start_uplink(stage.channel_id())}};
    const QJsonObject broadcast{{"broadcast_id", stage.go_live(stage.channel_id(), "Final")}};
    const QJsonObject viewer{{"viewer_id", stage.membership_id(seeded::viewer)}};
};

TEST_F(MediaTest, EachAudienceGetsAGenuineTicketAndOnlyViewersAWatermark) {
    const QString code = stage.call(seeded::member, "get_viewer", viewer).body["watermark_code"].toString();
    const std::pair<QString, TicketAudience> cases[] = {{seeded::viewer, TicketAudience::viewer},
                                                        {seeded::member, TicketAudience::team},
                                                        {seeded::platform_admin, TicketAudience::platform}};
    for (const auto& [email, audience] : cases) {
        const QJsonObject bundle = watch(email);
        const auto ticket = media::check_ticket(ticket_bytes(bundle), TicketKind::viewer, stream_of(bundle),
                                                crypto::shared_ticket_verifier().get());
        ASSERT_TRUE(ticket);
        // Only the viewer's ticket carries the code; the team's and the platform's carry 0, and
        // their bundles have no opacity at all.
        const bool marked = audience == TicketAudience::viewer;
        EXPECT_EQ(ticket->audience, audience);
        EXPECT_EQ(ticket->watermark_code, marked ? code.toUInt() : 0);
        EXPECT_EQ(bundle.contains("watermark_opacity"), marked);
    }
    // The device belongs to the admin, so the viewer's request with it is refused, and the detail
    // names it.
    const QString strange_device = stage.add_device(seeded::admin);
    EXPECT_TRUE(watch(seeded::viewer, strange_device)["detail"].toString().contains(strange_device));
}

TEST_F(MediaTest, TheSenderMovesBetweenStreamsThatHaveTheirOwnKeys) {
    // Asked anew each time, because the same uplink gets a ticket for another stream once the
    // broadcast has stopped.
    const auto send = [&] { return stage.call(seeded::admin, "issue_sender_ticket", uplink).body; };
    const QJsonObject live = send();
    const QJsonObject live_key = stage.call(seeded::viewer, "get_broadcast_media_key", broadcast).body;
    EXPECT_EQ(live_key["stream_id"], live["stream_id"]);
    EXPECT_EQ(Peer(live).present(), VerdictCode::ok);
    EXPECT_EQ(stage.call(seeded::member, "issue_sender_ticket", uplink).status, 403);

    stage.call(seeded::admin, "stop_broadcast", broadcast);
    const QJsonObject ready = send();
    const QJsonObject ready_key = stage.call(seeded::admin, "get_uplink_media_key", uplink).body;
    EXPECT_EQ(ready["stream"]["kind"], "ready");
    EXPECT_EQ(ready_key["stream_id"], ready["stream_id"]);
    // A viewer who kept the broadcast's key can't use it on the ready stream: both the stream and
    // its key are different.
    EXPECT_NE(ready_key["stream_id"], live_key["stream_id"]);
    EXPECT_NE(ready_key["key_b64"], live_key["key_b64"]);
    EXPECT_EQ(Peer(ready).present(), VerdictCode::ok);
    EXPECT_EQ(stage.call(seeded::viewer, "get_uplink_media_key", uplink).status, 403);
    EXPECT_EQ(watch(seeded::viewer)["code"], "not_live");
}

TEST_F(MediaTest, AViewerLosesTheirPlaceToASecondDeviceAndToDeactivation) {
    PushListener events(stage, stage.issue_token(seeded::viewer));
    // Subscribed before the first ticket, so that the later check for a single session.replaced
    // also shows that the first watch published nothing.
    ASSERT_EQ(events.subscribe("/user/" + stage.user_id(seeded::viewer)), "ack");
    const QString laptop = stage.add_device(seeded::viewer);
    Peer first(watch(seeded::viewer, laptop));
    EXPECT_EQ(first.present(), VerdictCode::ok);

    const QString desk = stage.add_device(seeded::viewer);
    Peer second(watch(seeded::viewer, desk));
    EXPECT_EQ(second.present(), VerdictCode::ok);
    EXPECT_EQ(first.present(), VerdictCode::replaced);
    EXPECT_EQ(watch(seeded::viewer, laptop)["code"], "session_replaced");
    EXPECT_EQ(events.take_event_types(), "session.replaced");

    stage.call(seeded::member, "deactivate_viewer", viewer);
    EXPECT_EQ(second.present(), VerdictCode::revoked);
    stage.call(seeded::admin, "reactivate_viewer", viewer);
    EXPECT_EQ(Peer(watch(seeded::viewer, desk)).present(), VerdictCode::ok);
}

TEST_F(MediaTest, PresenceShowsWhoIsAtTheRelay) {
    PushListener control_room(stage, stage.issue_token(seeded::member));
    ASSERT_EQ(control_room.subscribe(stage.control_room_topic()), "ack");
    QJsonValue data;
    ASSERT_TRUE(test::run_until([&] {
        for (const QJsonObject& event : control_room.take_events()) data = event["data"];
        return data.isObject();
    }));
    EXPECT_EQ(data["viewers_total"], 0);
    EXPECT_EQ(data["channels"][0]["broadcast_id"], broadcast["broadcast_id"]);
    EXPECT_EQ(data["channels"][0]["viewers"], 0);

    Peer sender(stage.call(seeded::admin, "issue_sender_ticket", uplink).body);
    Peer watching(watch(seeded::viewer));
    Peer team(watch(seeded::member));

    data = {};
    ASSERT_TRUE(test::run_until([&] {
        // Tickets are shown again on every round, which keeps the three admitted while the test
        // waits for the figures to be published.
        for (Peer* peer : {&sender, &watching, &team}) peer->present();
        // A team member's delay must stay out of the viewers' figures: with 900 from the team and
        // 42 from the viewer, the channel's median is still 42 and viewers_total is 1.
        team.report_latency(900);
        watching.report_latency(42);
        for (const QJsonObject& event : control_room.take_events()) data = event["data"];
        return data["viewers"][0]["latency_ms"].isDouble();
    }));
    EXPECT_EQ(data["viewers_total"], 1);
    EXPECT_EQ(data["viewers"][0]["membership_id"], viewer["viewer_id"]);
    EXPECT_EQ(data["viewers"][0]["latency_history_ms"].toArray().last(), 42);
    const QJsonValue channel = data["channels"][0];
    EXPECT_EQ(channel["viewers"], 1);
    EXPECT_EQ(channel["team"], 1);
    EXPECT_EQ(channel["latency_p50_ms"], 42);
    EXPECT_EQ(channel["uplink"]["weak"], false);
}

TEST_F(MediaTest, ASessionWithNoSenderEndsByItself) {
    // No peer presents a sender ticket here, so the session counts as abandoned; its end also ends
    // the broadcast that the fixture put live.
    stage.settings().abandoned_uplink_lifetime = {};
    EXPECT_TRUE(test::run_until(
        [&] { return stage.call(seeded::admin, "get_uplink_session", uplink).body["state"] == "ended"; }));
    EXPECT_EQ(stage.call(seeded::admin, "get_broadcast", broadcast).body["state"], "ended");
}

}  // namespace
}  // namespace halvorune::stage
