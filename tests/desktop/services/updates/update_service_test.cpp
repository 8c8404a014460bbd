#include <gmock/gmock.h>

#include <QDir>
#include <QTcpSocket>

#include "tests/support/update_bench.h"

namespace halvorune::desktop::services {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::Pair;
using enum UpdatePhase;
using enum UpdateInstallError::Kind;

class UpdateServiceTest : public testing::Test, public test::UpdateBench {};

TEST_F(UpdateServiceTest, AnOfferFollowsTheFeed) {
    offer("1.2.0-rc.2");
    EXPECT_EQ(service->state(), UpdateState{});

    offer("1.3.0", "1.2.0");
    service->restart_to_update();
    finish_download();
    service->dismiss();
    server.answer(500, "");
    check();
    EXPECT_EQ(service->state(), (UpdateState{.phase = ready, .version = "1.3.0", .dismissed = true}));

    offer("1.3.0", "1.2.1");
    service->dismiss();
    EXPECT_EQ(service->state(), (UpdateState{.phase = ready, .forced = true, .version = "1.3.0"}));
    EXPECT_THAT(downloads, ElementsAre("1.3.0"));

    offer("1.2.0");
    EXPECT_EQ(service->state(), UpdateState{});
    EXPECT_EQ(quits, 0);
}

TEST_F(UpdateServiceTest, DownloadsOneAtATimeAndTriesAgainAfterAFailure) {
    offer("1.3.0");
    offer("1.4.0");
    EXPECT_THAT(downloads, ElementsAre("1.3.0"));
    finish_download();
    EXPECT_EQ(service->state().phase, downloading);

    finish_download({{download_failed, "ann@example.com can't write " + QDir::homePath() + "/x"}});
    ASSERT_TRUE(test::run_until([&] { return downloads.size() == 3; }));
    EXPECT_THAT(downloads, ElementsAre("1.3.0", "1.4.0", "1.4.0"));
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].code, "update_download_failed");
    EXPECT_THAT(events[0].details, ElementsAre(Pair("running", "1.2.0"), Pair("update", "1.4.0"),
                                               Pair("detail", "download_failed: [email] can't write ~/x")));
}

TEST_F(UpdateServiceTest, ADoubleClickRestartsOnce) {
    offer("1.3.0");
    finish_download();
    for (int click = 0; click < 2; ++click) service->restart_to_update();
    EXPECT_EQ(quits, 1);
}

TEST_F(UpdateServiceTest, ReportsEachKindOfFeedTroubleOnceADay) {
    const QByteArray feed = R"({"latest": "1.2.0", "minimum": "1.2.0"})";
    server.answer(200, feed.leftJustified(api::HttpUpdateFeed::most_bytes));
    check();
    EXPECT_EQ(service->check_status(), CheckStatus::succeeded);

    server.answer_cut_short(200, feed + ' ');
    server.answer(200, feed.leftJustified(api::HttpUpdateFeed::most_bytes + 1));
    for (int i = 0; i < 2; ++i) server.answer(404, "");
    for (int i = 0; i < 3; ++i) check();
    clock.advance(24h);
    check();
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[0].code, "update_feed_unreachable");
    EXPECT_EQ(events[1].code, "update_feed_invalid");
    EXPECT_THAT(events[2].details, Contains(Pair("detail", "HTTP 404")));
}

TEST_F(UpdateServiceTest, WhatsNewIsOnlyForThoseWhoSawEarlierNotes) {
    const auto notes_in_next_run = [&](const QString& latest, const QString& id) {
        restart();
        offer(latest, "1.0.0", QJsonObject{{"id", id}, {"markdown", "news"}});
        return service->whats_new().has_value();
    };
    EXPECT_FALSE(notes_in_next_run("1.2.0", "a")) << "on a fresh profile";
    EXPECT_FALSE(notes_in_next_run("1.3.0", "b")) << "of a version that is not running yet";
    EXPECT_TRUE(notes_in_next_run("1.2.0", "b"));
    EXPECT_TRUE(notes_in_next_run("1.2.0", "b")) << "until they are seen";
    service->whats_new_seen();
    EXPECT_FALSE(notes_in_next_run("1.2.0", "b"));
}

TEST(HttpUpdateFeed, TellsAnUnreachableFeedFromAnUnreadableOne) {
    using enum api::UpdateFeedError::Kind;
    test::CannedHttpServer server;
    api::HttpUpdateFeed feed(server.url("/feed.json"), "1.2.0");
    const QByteArray whole(api::HttpUpdateFeed::most_bytes, ' ');
    const struct {
        std::function<void()> answer;
        api::UpdateFeedError::Kind kind;
        bool too_big;
    } cases[] = {{[&] { server.answer(404, "{}"); }, unreachable, false},
                 {[&] { server.answer_cut_short(200, whole); }, unreachable, false},
                 {[&] { server.answer(200, "{}", "Server : proxy\r\n"); }, unreachable, false},
                 {[&] { server.answer(200, whole); }, invalid, false},
                 {[&] { server.answer(200, whole + ' '); }, invalid, true},
                 // Read in many pieces, as a slow or endless feed comes.
                 {[&] { server.answer_without_end(QByteArray(4096, ' '), 1); }, invalid, true}};
    for (const auto& [answer, kind, too_big] : cases) {
        answer();
        std::optional<api::UpdateFeedResult> outcome;
        feed.fetch([&](const api::UpdateFeedResult& result) { outcome = result; });
        ASSERT_TRUE(test::run_until([&] { return outcome.has_value(); }));
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->error().kind, kind) << outcome->error().message.toStdString();
        EXPECT_EQ(outcome->error().message == "too big", too_big);
    }
    EXPECT_EQ(server.requests.front().line, "GET /feed.json");
    EXPECT_EQ(server.requests.front().headers.value("cache-control"), "no-cache");
    EXPECT_EQ(server.requests.front().headers.value("x-halvorune-client"), "app/1.2.0");
}

TEST(HttpUpdateFeed, HangsUpOnAFeedThatNeverEnds) {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    api::HttpUpdateFeed feed(QString("http://127.0.0.1:%1/").arg(server.serverPort()), "1.2.0");
    QString outcome;
    feed.fetch([&](const api::UpdateFeedResult& result) { outcome = result.error().message; });

    ASSERT_TRUE(test::run_until([&] { return server.hasPendingConnections(); }));
    QTcpSocket* const socket = server.nextPendingConnection();
    ASSERT_TRUE(test::run_until([&] { return socket->bytesAvailable() > 0; }));
    socket->write("HTTP/1.1 200 OK\r\n\r\n");
    // In small pieces, each read before the next is sent, so that no single read holds too much.
    constexpr qint64 piece = 16 * 1024;
    for (qint64 sent = 0; sent < 2 * api::HttpUpdateFeed::most_bytes && outcome.isEmpty(); sent += piece) {
        socket->write(QByteArray(piece, ' '));
        ASSERT_TRUE(test::run_until([&] { return socket->bytesToWrite() == 0; }));
        (void)test::run_until([] { return false; }, 20ms);
    }
    ASSERT_TRUE(test::run_until([&] { return !outcome.isEmpty(); }, 20s));
    EXPECT_EQ(outcome, "too big");
}

}  // namespace
}  // namespace halvorune::desktop::services
