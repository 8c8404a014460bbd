#include "desktop/connection/http/cookie_jar.h"

#include <gtest/gtest.h>

#include <QNetworkCookie>

#include "desktop/connection/http/http_api_client.h"
#include "tests/desktop/connection/waiting.h"
#include "tests/support/canned_http_server.h"

namespace halvorune::desktop::api {
namespace {

QNetworkCookie cookie(const QByteArray& name, const QByteArray& value = "1") {
    return QNetworkCookie(name, value);
}

QByteArrayList names(const QList<QNetworkCookie>& cookies) {
    QByteArrayList names;
    for (const QNetworkCookie& each : cookies) names.push_back(each.name());
    return names;
}

TEST(CookieJar, KeepsWhatBrowsersKeepAndLetsTheLongestUnusedGoFirst) {
    CookieJar jar;
    const QUrl a("https://a.test/"), b("https://b.test/");
    for (int i = 0; i < 60; ++i) jar.setCookiesFromUrl({cookie("a" + QByteArray::number(i))}, a);
    // A domain keeps its newest 50.
    const QList<QNetworkCookie> kept = jar.cookiesForUrl(a);
    ASSERT_EQ(kept.size(), CookieJar::most_per_domain);
    EXPECT_FALSE(names(kept).contains("a9"));
    EXPECT_TRUE(names(kept).contains("a10") && names(kept).contains("a59"));

    // Past 3,000 in all, the domains used longest ago lose theirs first; a sent cookie counts as used.
    for (int domain = 0; domain < 60; ++domain) {
        const QUrl other(QString("https://d%1.test/").arg(domain));
        QList<QNetworkCookie> cookies;
        for (int i = 0; i < 50; ++i) cookies.append(cookie("c" + QByteArray::number(i)));
        jar.setCookiesFromUrl(cookies, other);
        if (domain == 0) jar.cookiesForUrl(a);
    }
    EXPECT_EQ(jar.cookiesForUrl(QUrl("https://d0.test/")).size(), 0);
    EXPECT_EQ(jar.cookiesForUrl(a).size(), CookieJar::most_per_domain);
    EXPECT_EQ(jar.cookiesForUrl(QUrl("https://d59.test/")).size(), 50);
    qsizetype total = jar.cookiesForUrl(a).size();
    for (int domain = 0; domain < 60; ++domain)
        total += jar.cookiesForUrl(QUrl(QString("https://d%1.test/").arg(domain))).size();
    EXPECT_EQ(total, CookieJar::most_cookies);

    // A cookie past its size is refused; a Secure one only over HTTPS is taken.
    EXPECT_FALSE(jar.setCookiesFromUrl({cookie("big", QByteArray(CookieJar::most_cookie_bytes, 'x'))}, b));
    QNetworkCookie secure = cookie("secure");
    secure.setSecure(true);
    EXPECT_FALSE(jar.setCookiesFromUrl({secure}, QUrl("http://b.test/")));
    EXPECT_TRUE(jar.setCookiesFromUrl({secure, cookie("small", QByteArray(4000, 'x'))}, b));
    EXPECT_EQ(names(jar.cookiesForUrl(b)), (QByteArrayList{"secure", "small"}));

    jar.clear();
    EXPECT_TRUE(jar.cookiesForUrl(a).isEmpty());
}

// 40 answers of 3,500 cookies made every request after them carry a 2.1 MB Cookie header.
TEST(CookieJar, FourThousandCookiesOverTheWireLeaveACookieHeaderOfFiftyAndSignOutForgetsThem) {
    test::CannedHttpServer server;
    HttpApiClient client{server.url("/api"), "0.3.0"};
    client.set_token("held");
    for (int answer = 0; answer < 4; ++answer) {
        QByteArray lines;
        for (int i = 0; i < 1000; ++i)
            lines += "Set-Cookie: c" + QByteArray::number(answer * 1000 + i) + "=v\r\n";
        server.answer(200, "", lines);
        ASSERT_FALSE(await(client.send({.path = "/a"})).error);
    }
    server.answer(200, "");
    ASSERT_FALSE(await(client.send({.path = "/a"})).error);
    const QByteArrayList sent = server.requests.back().headers.value("cookie").split(';');
    ASSERT_EQ(sent.size(), CookieJar::most_per_domain);
    EXPECT_EQ(sent.back().trimmed(), "c3999=v");
    EXPECT_EQ(sent.front().trimmed(), "c3950=v");

    client.set_token({});
    server.answer(200, "");
    ASSERT_FALSE(await(client.send({.path = "/a"})).error);
    EXPECT_FALSE(server.requests.back().headers.contains("cookie"));
}

}  // namespace
}  // namespace halvorune::desktop::api
