#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include "desktop/api/operations.h"
#include "desktop/connection/http/answer_budget.h"
#include "desktop/connection/http/http_client.h"
#include "desktop/connection/http/http_diagnostics_transport.h"
#include "desktop/connection/http/http_update_feed.h"
#include "desktop/connection/sign_in/hosted_domain.h"
#include "platform/user_agent.h"
#include "tests/desktop/connection/connection_fixture.h"
#include "tests/support/canned_http_server.h"
#include "tests/support/flooding_http_server.h"
#include "tests/support/http_proxy.h"
#include "tests/support/web_socket_server.h"
#include "tests/support/wine.h"

namespace halvorune::desktop::api {
namespace {

using Service = ConnectionFixture;

// Firewalls in front of services commonly refuse requests that name no agent.
TEST_F(Service, EveryRequestThatReachesItNamesTheProgram) {
    app.sign_in(seeded::member);
    ASSERT_TRUE(await(get_me(app->client())));
    HttpDiagnosticsTransport transport(app->client());
    await(transport.submit_diagnostics(false, {}));
    await(transport.upload({.upload = {.url = url_below(stage.api_url(), "/uploads/CRS000000000000001")}},
                           "dump"));
    HostedDomain domain(stage.api_url(), stage.client_id());
    EXPECT_FALSE(await(domain.refresh("refresh")));
    HttpUpdateFeed feed(url_below(stage.api_url(), "/updates/feed.json"), "0.3.0");
    bool fetched = false;
    feed.fetch([&](const UpdateFeedResult&) { fetched = true; });
    ASSERT_TRUE(run_until([&] { return fetched; }));

    QStringList operations;
    for (const stage::ReceivedRequest& request : stage.requests()) {
        operations.push_back(request.operation);
        EXPECT_EQ(request.headers.value("user-agent"), QString::fromLatin1(platform::user_agent()))
            << request.operation.toStdString();
        // As Qt's manager asked: the system's language, then any.
        EXPECT_TRUE(request.headers.value("accept-language").endsWith(",*"))
            << request.operation.toStdString();
    }
    for (const char* each : {"/_local/sign-in", "get_me", "register_device", "/diagnostics/anonymous",
                             "/uploads", "/oauth2/token", "/updates"})
        EXPECT_TRUE(operations.contains(each)) << each;
    const QRegularExpression agent(R"(\AHalvorune/[0-9.]+ \([^()]+\)\z)");
    EXPECT_TRUE(agent.match(QString::fromLatin1(platform::user_agent())).hasMatch())
        << platform::user_agent().toStdString();
}

TEST(HttpConnections, CallsBeyondSixToAnOriginWaitTheirTurnWithTheirDeadlinesRunning) {
    constexpr int most_connections = 6;  // As Qt's manager opens.
    test::CannedHttpServer server;
    server.answer_delay_ms = 20;
    constexpr int calls = 40;
    for (int i = 0; i < calls; ++i) server.answer_keeping(200, QByteArray::number(i));
    HttpClient http;
    std::vector<QFuture<Result<HttpAnswer>>> futures;
    for (int i = 0; i < calls; ++i) futures.push_back(http.send({.url = server.url("/a")}));
    for (const auto& future : futures) ASSERT_TRUE(await(future));
    EXPECT_EQ(server.requests.size(), std::size_t{calls});
    EXPECT_LE(server.most_open_connections, most_connections);

    // While six wait for their answers, the seventh's deadline passes before it has a connection.
    server.answer_delay_ms = 2'000;
    for (int i = 0; i < most_connections; ++i) http.send({.url = server.url("/b")});
    const Result<HttpAnswer> late = await(http.send({.url = server.url("/c")}, {.deadline_ms = 100}));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "No whole answer within 100 ms");
    EXPECT_TRUE(
        std::ranges::none_of(server.requests, [](const auto& request) { return request.line == "GET /c"; }));
}

TEST(HttpConnections, EndlessAnswersAtOnceHoldNoMoreThanTheirSharedBudget) {
    test::FloodingHttpServer flood;
    constexpr qint64 budget = 8 << 20;
    constexpr qint64 bound = 4 << 20;  // Of each answer; six of them would hold three times the budget.
    HttpClient::set_answer_budget(budget);
    const auto restore =
        qScopeGuard([] { HttpClient::set_answer_budget(HttpClient::default_answer_budget); });
    HttpClient http;
    qint64 most_held = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout,
                     [&] { most_held = std::max(most_held, HttpClient::answer_bytes_held()); });
    look.start(0);

    std::vector<QFuture<Result<HttpAnswer>>> futures;
    for (int i = 0; i < 60; ++i)
        futures.push_back(
            http.send({.url = flood.url("/a")}, {.most_body_bytes = bound, .deadline_ms = 120'000}));
    for (const auto& future : futures) EXPECT_EQ(await(future).error().code, "bad_response");
    EXPECT_GT(most_held, 0);
    // Past the budget only the oldest reads on, to its own bound.
    EXPECT_LE(most_held, budget + bound);
    EXPECT_EQ(HttpClient::answer_bytes_held(), 0);
}

// An answer that the server has sent whole and closed on waits, unread, while another of its origin holds the
// budget; it ends with all that it was sent, whichever way its length is told.
TEST(HttpConnections, AnAnswerClosedOnWhileItWaitsForTheBudgetIsReadWholeWhenItsTurnComes) {
    constexpr qint64 budget = 16 * 1024;
    HttpClient::set_answer_budget(budget);
    const auto restore =
        qScopeGuard([] { HttpClient::set_answer_budget(HttpClient::default_answer_budget); });
    // Past what a small body may take whatever the budget, and past what one read takes.
    const QByteArray body(1024 * 1024, 'x');
    for (const bool sized : {true, false}) {
        SCOPED_TRACE(sized ? "sized" : "to the close");
        test::CannedHttpServer server;
        // A few pieces fill the budget, even at the coarse timers of a loaded Windows.
        server.answer_without_end(QByteArray(4 * 1024, 'y'), 1);
        sized ? server.answer(200, body) : server.answer_to_close(200, body);
        HttpClient http;
        // The oldest answer holds the budget until its deadline, which leaves a loaded machine time to open
        // both connections, and falls long before the oldest could reach its own bound.
        const QFuture<Result<HttpAnswer>> oldest =
            http.send({.url = server.url("/a")}, {.deadline_ms = 5'000});
        // Past the small size too, which has no need of the turn.
        ASSERT_TRUE(run_until(
            [] { return HttpClient::answer_bytes_held() >= AnswerBudgetSettings{}.small_body_bytes; }));
        const QFuture<Result<HttpAnswer>> waiting = http.send({.url = server.url("/b")});
        ASSERT_TRUE(run_until([&] { return oldest.isFinished() || waiting.isFinished(); }));
        EXPECT_FALSE(waiting.isFinished()) << "ended while its bytes waited to be read";
        const Result<HttpAnswer> answer = await(waiting);
        ASSERT_TRUE(answer) << answer.error().message.toStdString();
        EXPECT_EQ(answer->body, body);
        EXPECT_EQ(await(oldest).error().code, "network");
    }
}

// A dribbling answer came first, and two endless ones of its origin fill the budget; the answer of another
// origin is read all the same.
TEST(HttpConnections, ADribblingAnswerBesideAFullBudgetHoldsUpNoOtherOrigin) {
    test::CannedHttpServer busy;
    busy.answer_without_end("x", 3'000);  // Well under the transfer time-out.
    for (int i = 0; i < 2; ++i) busy.answer_without_end(QByteArray(64 * 1024, 'y'), 1);
    test::CannedHttpServer other;
    const QByteArray body(2 * 1024 * 1024, 'z');
    other.answer(200, body);
    HttpClient http;
    constexpr qint64 budget = HttpClient::default_answer_budget;
    const AnswerLimits endless{.most_body_bytes = budget * 5 / 6, .deadline_ms = 60'000};
    const QFuture<Result<HttpAnswer>> dribbling = http.send({.url = busy.url("/a")}, endless);
    ASSERT_TRUE(run_until([] { return HttpClient::answer_bytes_held() > 0; }));
    for (int i = 0; i < 2; ++i) http.send({.url = busy.url("/b")}, endless);
    ASSERT_TRUE(run_until([] { return HttpClient::answer_bytes_held() >= budget; }));

    const Result<HttpAnswer> answer = await(http.send({.url = other.url("/c")}, {.deadline_ms = 5'000}));
    ASSERT_TRUE(answer) << answer.error().message.toStdString();
    EXPECT_EQ(answer->body.size(), body.size());
    EXPECT_FALSE(dribbling.isFinished());
}

// While six slow answers hold every connection, a redirect's next hop waits for one longer than the transfer
// time-out, which is for a server that stalls, not for the wait.
TEST(HttpConnections, ARedirectThatWaitsForAConnectionIsBoundedByItsDeadlineOnly) {
    constexpr int slow_ms = 1'500;
    for (const auto& [deadline_ms, follows] : {std::pair{10'000, true}, {slow_ms / 2, false}}) {
        SCOPED_TRACE(deadline_ms);
        test::CannedHttpServer server;
        server.answer_always("/r", 302, {}, "Location: /t\r\n");
        server.answer_always("/t", 200, "there");
        server.answer_delay_ms = slow_ms;
        HttpClient http;
        std::vector<QFuture<Result<HttpAnswer>>> slow;
        for (int i = 0; i < HttpClient::most_connections_per_origin - 1; ++i)
            slow.push_back(http.send({.url = server.url("/s")}));
        const QFuture<Result<HttpAnswer>> redirected =
            http.send({.url = server.url("/r")}, {.deadline_ms = deadline_ms, .transfer_timeout_ms = 300});
        // Takes the place that the redirect's first answer gives back, so that the next hop has to wait.
        slow.push_back(http.send({.url = server.url("/s")}));

        const Result<HttpAnswer> answer = await(redirected);
        if (follows) {
            ASSERT_TRUE(answer) << answer.error().message.toStdString();
            EXPECT_EQ(answer->body, "there");
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().message, QString("No whole answer within %1 ms").arg(deadline_ms));
        }
        for (const auto& each : slow) EXPECT_TRUE(await(each));
    }
}

// The server has read the request when it closes the kept connection: it may have acted on it.
TEST(HttpConnections, OnlyWhatMayGoTwiceIsSentAgainWhenAKeptConnectionEndsUnderIt) {
    for (const auto& [verb, resent] :
         {std::pair{"POST", false}, {"PATCH", false}, {"PUT", true}, {"DELETE", true}}) {
        SCOPED_TRACE(verb);
        test::CannedHttpServer server;
        server.answer_keeping(200, "[1]");
        server.answer_by_closing();
        server.answer_keeping(200, "[2]");
        HttpClient http;
        ASSERT_TRUE(await(http.send({.url = server.url("/first")})));
        const Result<HttpAnswer> second =
            await(http.send({.verb = verb, .url = server.url("/second"), .body = "{}"}));
        const auto received = std::ranges::count_if(server.requests, [&](const auto& request) {
            return request.line == QByteArray(verb) + " /second";
        });
        EXPECT_EQ(received, resent ? 2 : 1);
        EXPECT_EQ(static_cast<bool>(second), resent);
        if (!resent) {
            EXPECT_EQ(second.error().code, "network");
        }
    }
}

// Linux, and Wine with it, drops what comes to a listening socket whose queue is full, as to an address that
// doesn't answer at all; this one is on loopback. Windows refuses it instead, so that there the test shows
// only that a refused first address passes on to the next.
class BlackHole {
public:
    BlackHole(const QHostAddress& address, quint16 port) {
        server_.setMaxPendingConnections(0);
        server_.setListenBacklogSize(0);
        if (!server_.listen(address, port)) return;
        // Full only once the system has put the first filler in the queue, which nobody takes from: a
        // connection that comes while the first is still being made finds room, and seems to connect.
        const auto patience_ms = static_cast<int>(test::patience.count());
        fillers_[0].connectToHost(address, port);
        full = fillers_[0].waitForConnected(patience_ms) && server_.waitForNewConnection(patience_ms);
        fillers_[1].connectToHost(address, port);
    }
    bool full = false;

private:
    QTcpServer server_;
    QTcpSocket fillers_[2];
};

TEST(HttpConnections, AHostWhoseFirstAddressNeverAnswersIsReachedAtItsNext) {
    const test::SystemProxies no_proxy;
    test::CannedHttpServer server;
    server.answer(200, "[1]");
    const auto port = static_cast<quint16>(server.url().port());
    const QHostAddress unreachable("127.0.0.3");
    const BlackHole hole(unreachable, port);
    ASSERT_TRUE(hole.full);
    HttpClient http;
    http.set_resolver([&](const QString&, QObject*, auto done) {
        done({unreachable, QHostAddress(QHostAddress::LocalHost)}, {});
    });

    QUrl url = server.url("/a");
    url.setHost("service.test");
    // Without the race, the second address would be tried only once Qt gives up on the first, after 30 s.
    const Result<HttpAnswer> answer = await(http.send({.url = url}, {.deadline_ms = 20'000}));
    ASSERT_TRUE(answer) << answer.error().message.toStdString();
    EXPECT_EQ(answer->body, "[1]");
}

// As a balancer's sticky session needs; none goes where its own domain does not allow.
TEST(HttpConnections, CookiesThatAServerSetsGoBackToIt) {
    test::CannedHttpServer server;
    server.answer(200, "",
                  "Set-Cookie: sticky=a1; Path=/\r\nSet-Cookie: stray=b2; Domain=elsewhere.test\r\n");
    server.answer(200, "");
    HttpClient http;
    ASSERT_TRUE(await(http.send({.url = server.url("/a")})));
    ASSERT_TRUE(await(http.send({.url = server.url("/b")})));
    EXPECT_FALSE(server.requests[0].headers.contains("cookie"));
    EXPECT_EQ(server.requests[1].headers.value("cookie"), "sticky=a1");
}

TEST(HttpConnections, AddressesAreTriedInTurnByFamily) {
    const QHostAddress a6("::1"), b6("::2"), c6("::3"), a4("127.0.0.1"), b4("127.0.0.2");
    EXPECT_EQ(interleaved({a6, b6, c6, a4, b4}), (QList<QHostAddress>{a6, a4, b6, b4, c6}));
    EXPECT_EQ(interleaved({a4, a6, b4}), (QList<QHostAddress>{a4, a6, b4}));
    EXPECT_EQ(interleaved({}), QList<QHostAddress>{});
}

TEST(HttpConnections, TheFeedFollowsARedirectToAnotherOriginButNotFromHttpsToPlainHttp) {
    using enum UpdateFeedError::Kind;
    const test::TrustingTheTestAuthority trusting;
    test::CannedHttpServer storage;
    test::CannedHttpServer plain_feed;
    test::WebSocketServer secure_feed(QHostAddress::LocalHost, test::test_certificates().trusted);
    const QByteArray moved = "Location: " + storage.url("/feed.json").toEncoded() + "\r\n";
    plain_feed.answer(302, "", moved);
    secure_feed.handshake = "HTTP/1.1 302 Found\r\n" + moved + "Content-Length: 0\r\n\r\n";
    QUrl secure_url = secure_feed.url("/feed.json");
    secure_url.setScheme("https");

    for (const auto& [url, kind] :
         {std::pair{plain_feed.url("/feed.json"), invalid}, {secure_url, unreachable}}) {
        SCOPED_TRACE(url.scheme().toStdString());
        storage.answer(200, "{}");
        HttpUpdateFeed feed(url, "1.2.0");
        std::optional<UpdateFeedResult> outcome;
        feed.fetch([&](const UpdateFeedResult& result) { outcome = result; });
        ASSERT_TRUE(run_until([&] { return outcome.has_value(); }));
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->error().kind, kind) << outcome->error().message.toStdString();
    }
    ASSERT_EQ(storage.requests.size(), 1U);
    EXPECT_EQ(storage.requests.front().headers.value("cache-control"), "no-cache");
}

TEST(HttpOverTls, ANewConnectionResumesTheOriginsLastSession) {
    const test::TrustingTheTestAuthority trusting;
    test::WebSocketServer server(QHostAddress::LocalHost, test::test_certificates().trusted);
    server.handshake = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 3\r\n\r\n[1]";
    QUrl url = server.url("/");
    url.setScheme("https");
    HttpClient http;
    ASSERT_TRUE(await(http.send({.url = url})));
    EXPECT_FALSE(server.resumed());
    ASSERT_TRUE(await(http.send({.url = url})));
    EXPECT_EQ(server.connections(), 2);
    // Schannel keeps its sessions to itself, and Wine's resumes none.
    if (!test::under_wine()) {
        EXPECT_TRUE(server.resumed());
    }
}

}  // namespace
}  // namespace halvorune::desktop::api
