#include "desktop/connection/sign_in/loopback_redirect.h"

#include <gmock/gmock.h>

#include <QTcpSocket>

#include <algorithm>
#include <array>

#include "tests/support/qt.h"
#include "tests/support/wine.h"

namespace halvorune::desktop::api {
namespace {

using namespace std::chrono_literals;
using test::under_wine;
using testing::HasSubstr;

class Loopback : public testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&redirect, &LoopbackRedirect::answered,
                         [this](const QUrlQuery& query) { answers.push_back(query); });
        ASSERT_TRUE(redirect.listen("state1"));
    }

    void connect(QTcpSocket& socket) {
        socket.connectToHost(QHostAddress::LocalHost, QUrl(redirect.redirect_uri()).port());
    }

    // All that the listener says before it hangs up.
    static std::string exchange(QTcpSocket& socket, const QByteArray& request) {
        socket.write(request);
        EXPECT_TRUE(test::run_until([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
        return socket.readAll().toStdString();
    }

    std::string ask(const QByteArray& request) {
        QTcpSocket socket;
        connect(socket);
        return exchange(socket, request);
    }

    LoopbackRedirect redirect{{0}};
    std::vector<QUrlQuery> answers;
};

TEST_F(Loopback, StrayRequestsDoNotEndTheWait) {
    EXPECT_THAT(ask("GET /favicon.ico HTTP/1.1\r\n\r\n"), HasSubstr("404"));
    EXPECT_THAT(ask("POST /callback?state=state1 HTTP/1.1\r\n\r\n"), HasSubstr("404"));
    EXPECT_THAT(ask("GET /callback?state=old HTTP/1.1\r\nGET /callback?state=state1 HTTP/1.1\r\n"),
                HasSubstr("isn't the sign-in"));
    {
        // A request line longer than the listener reads is cut off with a reset. Windows and Linux tell the
        // asking socket of it at once. Wine 8 drops the connection from the host but tells the socket
        // nothing, neither that it closed nor that a later send left, so there only the silence is checked.
        QTcpSocket socket;
        connect(socket);
        socket.write("GET /callback?state=state1&code=" + QByteArray(20'000, 'a'));
        const bool hung_up =
            test::run_until([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                            under_wine() ? 2s : test::patience);
        EXPECT_TRUE(hung_up || under_wine());
        EXPECT_EQ(socket.readAll(), "");
    }
    EXPECT_TRUE(answers.empty());

    EXPECT_THAT(ask("GET /callback?state=state1&error=x&error_description=a+b%2Bc HTTP/1.1\r\n\r\n"),
                HasSubstr("to see why"));
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].queryItemValue("error_description", QUrl::FullyDecoded), "a b+c");
    EXPECT_EQ(redirect.redirect_uri(), "");
}

TEST_F(Loopback, EveryConnectionClosesWhenTheSignInEnds) {
    std::array<QTcpSocket, 3> early;
    for (QTcpSocket& socket : early) {
        connect(socket);
        ASSERT_TRUE(socket.waitForConnected());
    }
    early[0].write("GET /callback?state=sta");

    EXPECT_THAT(ask("GET /callback?state=state1&code=c HTTP/1.1\r\n\r\n"), HasSubstr("Back to Halvorune"));
    EXPECT_TRUE(test::run_until([&] {
        return std::ranges::all_of(early, [](const QTcpSocket& socket) {
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
    }));
    EXPECT_EQ(answers.size(), 1U);
}

TEST_F(Loopback, IdleConnectionsCloseAndTheirNumberIsBounded) {
    redirect.close();
    LoopbackRedirect bounded({0}, {.idle_timeout = 1h, .most_connections = 4});
    ASSERT_TRUE(bounded.listen("s"));
    const auto port = static_cast<quint16>(QUrl(bounded.redirect_uri()).port());
    std::array<QTcpSocket, 10> idle;
    for (QTcpSocket& socket : idle) socket.connectToHost(QHostAddress::LocalHost, port);
    const auto open = [&] {
        return std::ranges::count_if(idle, [](const QTcpSocket& socket) {
            return socket.state() != QAbstractSocket::UnconnectedState;
        });
    };
    EXPECT_TRUE(test::run_until([&] { return open() <= 4; }));

    QTcpSocket genuine;
    genuine.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_THAT(exchange(genuine, "GET /callback?state=s&code=c HTTP/1.1\r\n\r\n"), HasSubstr("Back to"));
    EXPECT_TRUE(test::run_until([&] { return open() == 0; }));

    LoopbackRedirect impatient({0}, {.idle_timeout = 100ms});
    ASSERT_TRUE(impatient.listen("s"));
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost,
                         static_cast<quint16>(QUrl(impatient.redirect_uri()).port()));
    ASSERT_TRUE(silent.waitForConnected());
    EXPECT_TRUE(test::run_until([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(Loopback, TakesTheFirstFreePort) {
    const auto taken = static_cast<quint16>(QUrl(redirect.redirect_uri()).port());
    EXPECT_FALSE(LoopbackRedirect({taken}).listen("s"));
    EXPECT_TRUE(LoopbackRedirect({taken, 0}).listen("s"));
}

}  // namespace
}  // namespace halvorune::desktop::api
