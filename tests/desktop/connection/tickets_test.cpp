#include <thread>

#include "desktop/connection/tickets/ticket_rules.h"
#include "media/transport/media_ticket.h"
#include "tests/desktop/connection/connection_fixture.h"

namespace halvorune::desktop::api {
namespace {

using media::StreamKind;
using media::StreamRef;
using media::TicketError;
using media::TicketResult;

class Tickets : public ConnectionFixture {
protected:
    QFuture<TicketResult> start_fetch(const StreamRef& stream) {
        const Promise<TicketResult> promise;
        app->tickets().fetch(stream, [promise](TicketResult result) { promise.resolve(std::move(result)); });
        return promise.future();
    }

    TicketResult fetch(const StreamRef& stream) { return await(start_fetch(stream)); }

    void listen(const StreamRef& stream) {
        subscription =
            app->tickets().on_update(stream, [this](TicketResult result) { heard.push_back(result); });
    }

    bool hears(std::size_t count) {
        return run_until([&] { return heard.size() >= count; });
    }

    // Listens to the sender's stream, holding the ready stream's ticket.
    TicketResult start_sending() {
        app.sign_in(seeded::admin);
        listen(sender);
        const TicketResult ready = fetch(sender);
        EXPECT_TRUE(run_until([&] { return stage.subscribers(stage.live_topic()) == 1; }));
        return ready;
    }

    StreamRef go_live() {
        return {StreamRef::Kind::viewer, stage.go_live(channel_id, "Final").toStdString()};
    }

    const QString channel_id = stage.channel_id();
    const StreamRef sender{StreamRef::Kind::sender, stage.start_uplink(channel_id).toStdString()};
    std::vector<TicketResult> heard;
    Subscription subscription;
};

TEST_F(Tickets, ASendersListenerGetsTheBroadcastsTicketAfterGoLive) {
    app.options.tickets.sender_check_interval = 1h;
    const TicketResult ready = start_sending();
    ASSERT_TRUE(ready.ok()) << ready.error_text;
    EXPECT_EQ(ready.bundle->stream_kind, StreamKind::ready);
    const QSignalSpy known(&app->tickets(), &QtTicketProvider::stream_known);

    const StreamRef broadcast = go_live();
    ASSERT_TRUE(hears(1) && heard[0].ok());
    EXPECT_EQ(heard[0].bundle->broadcast_id, broadcast.id);
    EXPECT_NE(heard[0].key, ready.key);
    EXPECT_EQ(known.at(0).at(0).toString().toStdString(), broadcast.id);

    const TicketResult watching = fetch(broadcast);
    ASSERT_TRUE(watching.ok());
    EXPECT_EQ(watching.key, heard[0].key);
    EXPECT_TRUE(media::check_ticket(watching.bundle->ticket, media::TicketKind::viewer,
                                    heard[0].bundle->stream_id, watching.verifier.get()));
    EXPECT_EQ(known.count(), 1);
}

TEST_F(Tickets, TheChannelCheckMakesUpForALostEvent) {
    app.options.tickets.sender_check_interval = 20ms;
    stage.settings().drop_events = true;
    start_sending();
    ASSERT_TRUE(run_until([&] { return stage.count("get_channel") >= 2; }));
    EXPECT_TRUE(heard.empty());

    const StreamRef broadcast = go_live();
    ASSERT_TRUE(hears(1) && heard[0].ok());
    EXPECT_EQ(heard[0].bundle->broadcast_id, broadcast.id);
}

TEST_F(Tickets, APushConnectionThatComesBackMakesUpForEventsItMissed) {
    app.options.tickets.sender_check_interval = 1h;
    start_sending();
    stage.set_push_up(false);
    const StreamRef broadcast = go_live();
    stage.set_push_up(true);
    ASSERT_TRUE(hears(1) && heard[0].ok());
    EXPECT_EQ(heard[0].bundle->broadcast_id, broadcast.id);
}

TEST_F(Tickets, RenewBeforeTheyExpireThroughAnOutageAndReadTheKeyOnce) {
    app.options.tickets.min_refresh_delay = 10ms;
    stage.settings().ticket_refresh_after = 100ms;
    const TicketResult first = start_sending();
    stage.fail_next("issue_sender_ticket", {}, 2);

    ASSERT_TRUE(hears(3));
    for (const TicketResult& renewed : heard) ASSERT_TRUE(renewed.ok()) << renewed.error_text;
    EXPECT_GE(heard[2].bundle->expires_at, first.bundle->expires_at + 300);
    EXPECT_EQ(stage.count("get_uplink_media_key"), 1);

    subscription.reset();
    EXPECT_TRUE(run_until([&] { return stage.subscribers(stage.live_topic()) == 0; }));
}

TEST_F(Tickets, AreDueByTheServicesClockWhateverTheLocalOneSays) {
    media::TicketBundle bundle = start_sending().bundle.value();
    EXPECT_EQ(time_to_refresh(bundle, 0), 5min);
    bundle.refresh_after += 3'600'000;
    EXPECT_EQ(time_to_refresh(bundle, bundle.refresh_after), 10min);  // Never after the ticket's expiry.

    bundle.ticket.pop_back();
    EXPECT_EQ(time_to_refresh(bundle, bundle.refresh_after - 7), 7ms);
}

TEST_F(Tickets, ADistantRenewalDoesNotWrapAroundTheTimer) {
    app.options.tickets.min_refresh_delay = 1ms;
    stage.settings().ticket_refresh_after = std::chrono::milliseconds(1LL << 32) + 20ms;
    stage.settings().ticket_lifetime = std::chrono::days(100);
    ASSERT_TRUE(start_sending().ok());
    QTest::qWait(200);
    EXPECT_EQ(stage.count("issue_sender_ticket"), 1);
}

TEST_F(Tickets, AnotherCallersFetchDoesNotPostponeTheListenersRenewal) {
    stage.settings().ticket_refresh_after = 1s;
    start_sending();
    stage.settings().ticket_refresh_after = 5min;
    ASSERT_TRUE(fetch(sender).ok());
    EXPECT_TRUE(hears(1));
}

TEST_F(Tickets, AnotherCallersFetchDoesNotSwallowANudge) {
    app.options.tickets = {.nudge_delay = 500ms, .sender_check_interval = 1h};
    start_sending();
    const QSignalSpy events(&app->push(), &PushClient::event_received);
    go_live();
    ASSERT_TRUE(run_until([&] { return !events.empty(); }));
    ASSERT_TRUE(fetch(sender).ok());
    EXPECT_TRUE(hears(1));
}

// Whether the listeners' renewal is still to come when the refusal arrives or fell due while the fetch
// waited for it, none follows. The refused fetch is asked for at once after the ticket that plans the
// renewal, so that the renewal cannot go out first and take the refusal for its own.
TEST_F(Tickets, AFetchThatIsRefusedEndsTheListenersRenewalToo) {
    constexpr auto renewal = 500ms;
    constexpr int past_the_renewal_ms = (renewal + 200ms).count();
    app.options.tickets.min_refresh_delay = 10ms;
    stage.settings().ticket_refresh_after = renewal;
    app.sign_in(seeded::admin);
    listen(sender);
    for (const bool refused_once_due : {false, true}) {
        SCOPED_TRACE(refused_once_due ? "refused once the renewal was due" : "refused before it");
        ASSERT_TRUE(fetch(sender).ok());
        const int issued = stage.count("issue_sender_ticket");
        stage.hold_next("issue_sender_ticket");
        const QFuture<TicketResult> refused = start_fetch(sender);
        ASSERT_TRUE(run_until([&] { return stage.held("issue_sender_ticket") == 1; }));
        if (refused_once_due) QTest::qWait(past_the_renewal_ms);
        stage.release_as_failure("issue_sender_ticket", {.status = 403, .code = "forbidden"});
        EXPECT_EQ(await(refused).error, TicketError::forbidden);

        QTest::qWait(past_the_renewal_ms);
        EXPECT_EQ(stage.count("issue_sender_ticket"), issued + 1);
        EXPECT_TRUE(heard.empty());
    }
}

TEST_F(Tickets, FetchesFromManyThreadsShareOneRequest) {
    app.sign_in(seeded::member);
    const StreamRef preview{StreamRef::Kind::preview, sender.id};
    std::array<QFuture<TicketResult>, 4> answers;
    {
        std::vector<std::jthread> engines;
        for (auto& answer : answers) engines.emplace_back([&] { answer = start_fetch(preview); });
    }
    for (const auto& answer : answers) EXPECT_TRUE(await(answer).ok());
    EXPECT_EQ(stage.count("issue_preview_ticket"), 1);
}

TEST_F(Tickets, AViewersListenerHearsTheEndOfTheBroadcastAndMayLeaveFromInsideItsCallback) {
    const StreamRef broadcast = go_live();
    app.sign_in(seeded::viewer);
    subscription =
        app->tickets().on_update(broadcast, [this, held = std::string(64, 'x')](TicketResult result) {
            subscription.reset();
            EXPECT_EQ(held, std::string(64, 'x'));
            heard.push_back(result);
        });
    ASSERT_TRUE(fetch(broadcast).ok());
    ASSERT_TRUE(run_until([&] { return stage.subscribers(stage.live_topic()) == 1; }));

    stage.call(seeded::admin, "stop_broadcast", {{"broadcast_id", QString::fromStdString(broadcast.id)}});
    ASSERT_TRUE(hears(1));
    EXPECT_EQ(heard[0].error, TicketError::not_live);
    EXPECT_TRUE(run_until([&] { return stage.subscribers(stage.live_topic()) == 0; }));
}

TEST_F(Tickets, AForgottenDeviceIsRegisteredAgain) {
    const StreamRef broadcast = go_live();
    app.sign_in(seeded::viewer);
    stage.forget_devices();
    listen(broadcast);
    EXPECT_EQ(fetch(broadcast).error, TicketError::not_found);
    ASSERT_TRUE(hears(1));
    EXPECT_TRUE(heard[0].ok());
}

TEST_F(Tickets, AStreamThatWaitsForASignInGetsItsTicketWithoutWaitingOutItsRetry) {
    app.options.tickets.first_retry_delay = 1h;
    stage.set_push_up(false);
    app.launch();
    listen(sender);
    EXPECT_EQ(fetch(sender).error, TicketError::not_signed_in);

    ASSERT_EQ(await(session().sign_in(seeded::admin, stage.password())), std::nullopt);
    ASSERT_TRUE(hears(1));
    EXPECT_TRUE(heard[0].ok());
}

TEST_F(Tickets, AKeyOfAnotherStreamIsNeverHandedOut) {
    app.sign_in(seeded::admin);
    listen(sender);  // Keeps the stream's record through the give-up.
    const stage::Fault other_key{.status = 200, .raw_body = R"({"stream_id": 0, "key_id": 1,
                                                 "key_b64": "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE="})"};
    stage.fail_next("get_uplink_media_key", other_key, 3);
    EXPECT_EQ(fetch(sender).error, TicketError::stream_changed);

    stage.fail_next("get_uplink_media_key", other_key, 2);
    const TicketResult result = fetch(sender);
    ASSERT_TRUE(result.ok());
    EXPECT_THAT(result.key->bytes, testing::Not(testing::Each(1)));
}

TEST(TicketRules, TheCodeOfARefusalCountsBeforeItsStatus) {
    const std::pair<ApiError, TicketError> cases[] = {
        {{403, "session_replaced"}, TicketError::session_replaced},
        {{404, "not_live"}, TicketError::not_live},
        {{403, "http_403"}, TicketError::forbidden},
        {{401, "session_ended"}, TicketError::not_signed_in},
        {{200, "bad_response"}, TicketError::bad_ticket},
        {{429, "rate_limited"}, TicketError::unreachable},
        {{0, "bad_call"}, TicketError::refused},
    };
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(to_ticket_error(error), expected) << qPrintable(error.code);
}

}  // namespace
}  // namespace halvorune::desktop::api
