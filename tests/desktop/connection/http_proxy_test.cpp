#include "tests/support/http_proxy.h"

#include <QAuthenticator>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <set>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "desktop/api/operations.h"
#include "desktop/connection/http/http_client.h"
#include "desktop/connection/http/http_dialer.h"
#include "desktop/connection/push/web_socket.h"
#include "platform/user_agent.h"
#include "tests/desktop/connection/connection_fixture.h"
#include "tests/support/canned_http_server.h"
#include "tests/support/hostile_proxy.h"
#include "tests/support/web_socket_server.h"

namespace halvorune::desktop::api {
namespace {

// A name that only the tests' proxy resolves: Qt never asks a proxy for a loopback address.
constexpr char service_host[] = "service.example.test";

QUrl known_only_to_the_proxy(QUrl url, const QString& scheme) {
    url.setScheme(scheme);
    url.setHost(service_host);
    return url;
}

using BehindAProxy = ConnectionFixture;

// The most that the process's heap grew by while it lives, looked at on every turn of the event loop; 0
// where the C library can't tell.
class HeapWatch {
public:
    HeapWatch() : before_(heap_bytes()) {
        QObject::connect(&look_, &QTimer::timeout, [this] { most_ = std::max(most_, heap_bytes()); });
        look_.start(0);
    }
    qint64 most_growth() const { return std::max<qint64>(0, most_ - before_); }

private:
    static qint64 heap_bytes() {
#ifdef __GLIBC__
        const struct mallinfo2 info = mallinfo2();
        return static_cast<qint64>(info.uordblks + info.hblkhd);
#else
        return 0;
#endif
    }

    const qint64 before_;
    qint64 most_ = before_;
    QTimer look_;
};

// The sockets that the process holds, where the system shows them.
qsizetype open_sockets() {
    const QFileInfoList descriptors =
        QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    return std::ranges::count_if(
        descriptors, [](const QFileInfo& each) { return each.symLinkTarget().contains("socket:"); });
}

constexpr qint64 most_held_bytes = 1024 * 1024;

// Qt's socket engine read a proxy's answer to CONNECT without a bound: 730 MB in 15 s for a call.
TEST(HttpThroughAProxy, AnEndlessAnswerToConnectEndsAtTheHeadsBoundForACallAndForThePushConnection) {
    for (const bool push : {false, true}) {
        SCOPED_TRACE(push ? "the push connection" : "a call");
        test::HostileProxy proxy(test::HostileProxy::Answer::endless_head);
        const test::SystemProxies proxies({{"https", proxy.url()}});
        const qsizetype sockets = open_sockets();
        std::optional<HeapWatch> heap;
        heap.emplace();
        if (push) {
            WebSocket socket;
            const QSignalSpy closed(&socket, &WebSocket::closed);
            socket.open(QUrl(QString("wss://%1/push").arg(service_host)));
            ASSERT_TRUE(run_until([&] { return closed.count() > 0; }));
        } else {
            HttpClient http;
            const Result<HttpAnswer> answer =
                await(http.send({.url = QUrl(QString("https://%1/x").arg(service_host))}));
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().code, "network");
            EXPECT_THAT(answer.error().message.toStdString(), testing::HasSubstr("answer isn't HTTP/1.1"));
        }
        EXPECT_LT(heap->most_growth(), most_held_bytes);
        heap.reset();
        EXPECT_LT(proxy.bytes_sent(), 16 * most_held_bytes);
        EXPECT_EQ(proxy.connections(), 1);
        ASSERT_TRUE(run_until([&] { return open_sockets() == sockets; }));
    }
}

// A call through a proxy that dribbles its answer, closes half-way, asks for credentials whatever it is
// given, or opens the tunnel and sends garbage ends with a network error of its own, soon, holding little,
// and leaves no descriptor behind.
TEST(HttpThroughAProxy, AHostileAnswerToConnectEndsTheCallSoonAndLeavesNothingBehind) {
    using Answer = test::HostileProxy::Answer;
    const struct {
        const char* what;
        Answer answer;
        const char* error;
        int connections;
    } cases[] = {
        // Ended by the call's own time, whichever of its bounds comes first.
        {"a byte at a time", Answer::dribble, "", 1},
        {"half a head, then the close", Answer::close_mid_head, "closed the connection before it answered",
         1},
        // Once without credentials, once with the settings', once with the signal's.
        {"a demand for credentials, always", Answer::always_407, "refused the credentials", 3},
        {"garbage in the tunnel", Answer::open_then_garbage, "Through the proxy 127.0.0.1", 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        test::HostileProxy proxy(each.answer);
        const test::SystemProxies proxies({{"https", proxy.url("user:secret")}});
        const qsizetype sockets = open_sockets();
        HttpClient http;
        int asked = 0;
        QObject::connect(&http, &HttpClient::proxy_authentication_required,
                         [&](const QNetworkProxy&, QAuthenticator* authenticator) {
                             ++asked;
                             authenticator->setUser("user");
                             authenticator->setPassword("other");
                         });
        QElapsedTimer elapsed;
        elapsed.start();
        const HeapWatch heap;
        const Result<HttpAnswer> answer =
            await(http.send({.url = QUrl(QString("https://%1/x").arg(service_host))},
                            {.deadline_ms = 3'000, .transfer_timeout_ms = 1'000}));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().code, "network");
        EXPECT_THAT(answer.error().message.toStdString(), testing::HasSubstr(each.error));
        EXPECT_THAT(answer.error().message.toStdString(), testing::Not(testing::HasSubstr("secret")));
        EXPECT_LT(elapsed.elapsed(), 5'000);
        EXPECT_LT(heap.most_growth(), most_held_bytes);
        EXPECT_EQ(proxy.connections(), each.connections);
        if (each.answer == Answer::always_407) {
            EXPECT_EQ(asked, 1);
            const std::vector<QByteArray> requests = proxy.requests();
            ASSERT_EQ(requests.size(), 3U);
            const auto authorization = [](const QByteArray& head) {
                const qsizetype at = head.indexOf("\r\nProxy-Authorization: ");
                return at < 0 ? QByteArray() : head.sliced(at + 23).split('\r').front().trimmed();
            };
            EXPECT_EQ(authorization(requests[0]), "");
            EXPECT_EQ(authorization(requests[1]), "Basic " + QByteArray("user:secret").toBase64());
            EXPECT_EQ(authorization(requests[2]), "Basic " + QByteArray("user:other").toBase64());
            EXPECT_TRUE(requests[0].startsWith("CONNECT " + QByteArray(service_host) + ":443 HTTP/1.1\r\n"));
        }
        ASSERT_TRUE(run_until([&] { return open_sockets() == sockets; }));
    }
}

// What is abandoned while the proxy has yet to answer (a call's deadline, a push connection dropped) says
// nothing more to its owner, which may be going too.
TEST(HttpThroughAProxy, ADialAbandonedWhileTheProxyAnswersReportsNothing) {
    test::HostileProxy proxy(test::HostileProxy::Answer::dribble);
    const test::SystemProxies proxies({{"https", proxy.url()}});
    const std::optional<Route> route = route_for(QUrl(QString("https://%1/x").arg(service_host)));
    ASSERT_TRUE(route);
    TlsSessions sessions;
    const Resolver resolver = system_resolver();
    int reports = 0;
    const qsizetype sockets = open_sockets();
    auto dialer = std::make_unique<Dialer>(*route, Dialer::Settings{}, resolver, sessions,
                                           Dialer::Callbacks{.ready = [&](QSslSocket*) { ++reports; },
                                                             .failed = [&](const QString&) { ++reports; }},
                                           nullptr);
    dialer->start();
    ASSERT_TRUE(run_until([&] { return proxy.bytes_sent() > 0; }));
    dialer.reset();
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(run_until([&] { return open_sockets() == sockets; }));
}

// Linux names the proxy for HTTPS in `https_proxy`, which Qt reads only when asked for an address (a bare
// socket reads `http_proxy`); and the service's name is one that only the proxy can resolve.
TEST_F(BehindAProxy, SignsInThroughATunnelOfTheProxyNamedForHttps) {
    const test::TrustingTheTestAuthority trusting;
    test::HttpProxy proxy(test::test_certificates().trusted);
    proxy.hosts[service_host] = QHostAddress::LocalHost;
    // The one for plain HTTP is dead.
    const test::SystemProxies proxies({{"https", proxy.url()}, {"http", QUrl("http://127.0.0.1:9")}});
    app.config.api_url = known_only_to_the_proxy(app.config.api_url, "https");
    app.config.auth.domain = app.config.api_url;
    app.config.push_url = known_only_to_the_proxy(app.config.push_url, "wss");

    app.sign_in(seeded::member);  // Which waits for the push connection too.
    ASSERT_TRUE(await(get_me(app->client())));
    std::set<QByteArray> tunnels;
    for (const test::HttpProxy::Request& request : proxy.requests) {
        tunnels.insert(request.line);
        EXPECT_EQ(request.headers.value("user-agent"), platform::user_agent());
    }
    const auto tunnel_to = [](const QUrl& url) { return "CONNECT " + url.authority().toLatin1(); };
    EXPECT_EQ(tunnels, (std::set{tunnel_to(app.config.api_url), tunnel_to(app.config.push_url)}));
}

// A proxy commonly tunnels only to port 443: plain HTTP goes to it whole.
TEST_F(BehindAProxy, SignsInWithWholeRequestsThroughTheProxyForPlainHttp) {
    test::HttpProxy proxy;
    proxy.hosts[service_host] = QHostAddress::LocalHost;
    const test::SystemProxies proxies({{"http", proxy.url()}});
    app.config.api_url = known_only_to_the_proxy(app.config.api_url, "http");
    app.config.auth.domain = app.config.api_url;
    app.config.push_url = known_only_to_the_proxy(app.config.push_url, "ws");

    app.sign_in(seeded::member);
    ASSERT_TRUE(await(get_me(app->client())));
    ASSERT_FALSE(proxy.requests.empty());
    // The push connection is no request: it goes through a tunnel.
    const QByteArray absolute = "http://" + app.config.api_url.authority().toLatin1() + '/';
    const QByteArray tunnel = "CONNECT " + app.config.push_url.authority().toLatin1();
    for (const test::HttpProxy::Request& request : proxy.requests)
        EXPECT_TRUE(request.line.contains(' ' + absolute) || request.line == tunnel)
            << request.line.toStdString();
}

TEST(HttpThroughAProxy, GivesTheProxyItsCredentialsOrEndsWithItsRefusal) {
    const test::TrustingTheTestAuthority trusting;
    test::WebSocketServer secure_origin(QHostAddress::LocalHost, test::test_certificates().trusted);
    secure_origin.handshake = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n[1]";
    test::CannedHttpServer plain_origin;
    const struct {
        const char* what;
        const char* scheme;
        const char* in_settings;  // "user:password", or nothing
        const char* from_signal;
        int refusal;
        bool answers;
        const char* challenge = R"(Basic realm="tests")";
    } cases[] = {
        {"a tunnel, with the settings' credentials", "https", "user:secret", "", 0, true},
        {"a tunnel, with credentials from the signal", "https", "", "user:secret", 0, true},
        {"whole requests, with the settings' credentials", "http", "user:secret", "", 0, true},
        {"whole requests, with credentials from the signal", "http", "", "user:secret", 0, true},
        {"a tunnel, without credentials", "https", "", "", 0, false},
        {"a tunnel, with the wrong ones", "https", "user:wrong", "", 0, false},
        {"a tunnel that the proxy refuses", "https", "", "", 403, false},
        // A proxy may offer schemes that are not spoken before Basic.
        {"a tunnel, asked for Basic among others", "https", "user:secret", "", 0, true,
         R"(Negotiate, Basic realm="tests")"},
        {"whole requests, asked for Basic among others", "http", "user:secret", "", 0, true,
         R"(Negotiate, Basic realm="tests")"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        test::HttpProxy proxy;
        proxy.hosts[service_host] = QHostAddress::LocalHost;
        proxy.credentials = each.refusal ? "" : "user:secret";
        proxy.refusal = each.refusal;
        proxy.challenge = each.challenge;
        const test::SystemProxies proxies(
            {{"http", proxy.url(each.in_settings)}, {"https", proxy.url(each.in_settings)}});
        HttpClient http;
        QObject::connect(&http, &HttpClient::proxy_authentication_required,
                         [&](const QNetworkProxy&, QAuthenticator* authenticator) {
                             const QString given = each.from_signal;
                             if (given.isEmpty()) return;
                             authenticator->setUser(given.section(':', 0, 0));
                             authenticator->setPassword(given.section(':', 1));
                         });
        const bool secure = std::string_view(each.scheme) == "https";
        plain_origin.answer(200, "[1]");
        const QUrl origin = secure ? secure_origin.url("/x") : plain_origin.url("/x");
        const Result<HttpAnswer> answer =
            await(http.send({.url = known_only_to_the_proxy(origin, each.scheme)}));

        ASSERT_EQ(static_cast<bool>(answer), each.answers)
            << (answer ? "" : answer.error().message.toStdString());
        if (answer) {
            EXPECT_EQ(answer->status, 200);
            EXPECT_EQ(answer->body, "[1]");
        } else {
            EXPECT_EQ(answer.error().code, "network");
            EXPECT_FALSE(answer.error().message.isEmpty());
        }
    }
}

// Qt's own socket speaks SOCKS5, and lets the proxy resolve the name.
TEST(HttpThroughAProxy, ReachesBothKindsOfOriginThroughSocks) {
    const test::TrustingTheTestAuthority trusting;
    test::WebSocketServer secure_origin(QHostAddress::LocalHost, test::test_certificates().trusted);
    secure_origin.handshake = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n[1]";
    test::CannedHttpServer plain_origin;
    plain_origin.answer(200, "[1]");
    test::HttpProxy proxy;
    proxy.hosts[service_host] = QHostAddress::LocalHost;
    QUrl socks = proxy.url();
    socks.setScheme("socks5");
    const test::SystemProxies proxies({{"http", socks}, {"https", socks}});
    HttpClient http;
    for (const QUrl& origin : {known_only_to_the_proxy(secure_origin.url("/x"), "https"),
                               known_only_to_the_proxy(plain_origin.url("/x"), "http")}) {
        SCOPED_TRACE(origin.scheme().toStdString());
        const Result<HttpAnswer> answer = await(http.send({.url = origin}));
        ASSERT_TRUE(answer) << answer.error().message.toStdString();
        EXPECT_EQ(answer->body, "[1]");
        EXPECT_EQ(proxy.requests.back().line, "SOCKS " + origin.authority().toLatin1());
    }
}

}  // namespace
}  // namespace halvorune::desktop::api
