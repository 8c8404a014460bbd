#include "tests/support/http_proxy.h"

#include <QAuthenticator>

#include <set>

#include "desktop/api/operations.h"
#include "desktop/connection/http/http_client.h"
#include "platform/user_agent.h"
#include "tests/desktop/connection/connection_fixture.h"
#include "tests/support/canned_http_server.h"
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
    } cases[] = {
        {"a tunnel, with the settings' credentials", "https", "user:secret", "", 0, true},
        {"a tunnel, with credentials from the signal", "https", "", "user:secret", 0, true},
        {"whole requests, with the settings' credentials", "http", "user:secret", "", 0, true},
        {"whole requests, with credentials from the signal", "http", "", "user:secret", 0, true},
        {"a tunnel, without credentials", "https", "", "", 0, false},
        {"a tunnel, with the wrong ones", "https", "user:wrong", "", 0, false},
        {"a tunnel that the proxy refuses", "https", "", "", 403, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        test::HttpProxy proxy;
        proxy.hosts[service_host] = QHostAddress::LocalHost;
        proxy.credentials = each.refusal ? "" : "user:secret";
        proxy.refusal = each.refusal;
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
