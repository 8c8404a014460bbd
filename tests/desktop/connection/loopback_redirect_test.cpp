#include "desktop/connection/sign_in/loopback_redirect.h"

#include <gmock/gmock.h>

#include <QTcpSocket>

#include "tests/support/qt.h"

namespace halvorune::desktop::api {
namespace {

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
    EXPECT_EQ(ask("GET /callback?state=state1&code=" + QByteArray(20'000, 'a')), "");
    EXPECT_TRUE(answers.empty());

    EXPECT_THAT(ask("GET /callback?state=state1&error=x&error_description=a+b%2Bc HTTP/1.1\r\n\r\n"),
                HasSubstr("to see why"));
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].queryItemValue("error_description", QUrl::FullyDecoded), "a b+c");
    EXPECT_EQ(redirect.redirect_uri(), "");
}

TEST_F(Loopback, AConnectionOpenedEarlierCannotAnswerASecondTime) {
    const QByteArray callback = "GET /callback?state=state1&code=c HTTP/1.1\r\n\r\n";
    QTcpSocket early;
    connect(early);
    ASSERT_TRUE(early.waitForConnected());

    EXPECT_THAT(ask(callback), HasSubstr("Back to Halvorune"));
    EXPECT_THAT(exchange(early, callback), HasSubstr("isn't the sign-in"));
    EXPECT_EQ(answers.size(), 1U);
}

TEST_F(Loopback, TakesTheFirstFreePort) {
    const auto taken = static_cast<quint16>(QUrl(redirect.redirect_uri()).port());
    EXPECT_FALSE(LoopbackRedirect({taken}).listen("s"));
    EXPECT_TRUE(LoopbackRedirect({taken, 0}).listen("s"));
}

}  // namespace
}  // namespace halvorune::desktop::api
