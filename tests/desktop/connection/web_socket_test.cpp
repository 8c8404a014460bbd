#include "desktop/connection/push/web_socket.h"

#include <functional>

#include "platform/user_agent.h"
#include "tests/desktop/connection/waiting.h"
#include "tests/support/web_socket_server.h"

namespace halvorune::desktop::api {
namespace {

using test::client_frames;
using test::server_frame;

QByteArray frame(std::uint8_t first, const QByteArray& payload) {
    return server_frame(first, payload);
}

QByteArray close_payload(int code) {
    const std::array<char, 2> bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    return {bytes.data(), bytes.size()};
}

// A client, and a server that answers its handshake as it is told and then sends what it is told.
struct Connection {
    explicit Connection(const QHostAddress& address = QHostAddress::LocalHost,
                        std::optional<test::TlsIdentity> tls = {})
        : server(address, std::move(tls)) {
        QObject::connect(&socket, &WebSocket::opened, [this] { opened = true; });
        QObject::connect(&socket, &WebSocket::closed, [this] { ++closed; });
        QObject::connect(&socket, &WebSocket::text_received,
                         [this](const QString& text) { texts.push_back(text); });
    }

    void open(QByteArray to_send) {
        server.then = std::move(to_send);
        QUrl url = server.url("/push");
        url.setQuery("a=1");
        socket.open(url);
    }

    // Once both ends have closed, what the client sent.
    std::vector<std::pair<int, QByteArray>> sent_when_closed() {
        EXPECT_TRUE(run_until([&] { return closed == 1 && server.ended(); }));
        return client_frames(server.received());
    }

    test::WebSocketServer server;
    WebSocket socket{WebSocket::Limits{
        .message_bytes = 1024, .message_frames = 16, .unsent_bytes = 256 * 1024, .close_wait = 200ms}};
    bool opened = false;
    int closed = 0;
    std::vector<QString> texts;
};

TEST(WebSocket, NamesTheServersAddressAsHttpWritesIt) {
    for (const QHostAddress& address :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        Connection c(address);
        c.open({});
        ASSERT_TRUE(run_until([&] { return c.opened; })) << address.toString().toStdString();
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? "[" + address.toString() + "]"
                                 : address.toString();
        const QByteArray request = c.server.request();
        EXPECT_TRUE(request.startsWith("GET /push?a=1 HTTP/1.1\r\n")) << request.constData();
        EXPECT_TRUE(request.contains("\r\nHost: " + host.toUtf8() + ':' +
                                     QByteArray::number(c.server.port()) + "\r\n"))
            << request.constData();
        EXPECT_TRUE(request.contains("\r\nUser-Agent: " + platform::user_agent() + "\r\n"))
            << request.constData();
    }
}

TEST(WebSocket, PutsFragmentsTogetherAndAnswersPingsBetweenThem) {
    Connection c;
    c.open(frame(0x01, "hel") + frame(0x89, "p") + frame(0x80, "lo") + frame(0x81, "again"));
    ASSERT_TRUE(run_until([&] { return c.texts.size() == 2; }));
    EXPECT_THAT(c.texts, testing::ElementsAre("hello", "again"));
    c.socket.send_text("hi");
    ASSERT_TRUE(run_until([&] { return client_frames(c.server.received()).size() == 2; }));
    EXPECT_THAT(
        client_frames(c.server.received()),
        testing::ElementsAre(testing::Pair(0xa, QByteArray("p")), testing::Pair(0x1, QByteArray("hi"))));
    EXPECT_EQ(c.closed, 0);
}

TEST(WebSocket, DeliversTextAsItWasSentAndPassesOverBinary) {
    const struct {
        const char* what;
        QByteArray then;
        std::vector<QString> texts;
    } cases[] = {
        {"a text that begins with a byte-order mark",
         frame(0x81, "\xef\xbb\xbfok"),
         {QChar(0xfeff) + QString("ok")}},
        {"a text of a character split over fragments",
         frame(0x01, "\xce") + frame(0x80, "\xbb"),
         {QString(QChar(0x03bb))}},
        {"a binary message", frame(0x82, QByteArray("\x00\xff", 2)) + frame(0x81, "after"), {"after"}},
        {"a binary message in fragments, a ping between them",
         frame(0x02, "bi") + frame(0x89, "p") + frame(0x80, "nary") + frame(0x81, "after"),
         {"after"}},
        {"a binary message as long as the bound",
         frame(0x02, QByteArray(1000, 'b')) + frame(0x80, QByteArray(24, 'b')) + frame(0x81, "after"),
         {"after"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        Connection c;
        c.open(each.then);
        ASSERT_TRUE(run_until([&] { return c.texts.size() == each.texts.size(); }));
        EXPECT_EQ(c.texts, each.texts);
        EXPECT_EQ(c.closed, 0);
    }
}

TEST(WebSocket, ReportsTheServersCloseCodeAndAnswersIt) {
    const struct {
        const char* what;
        QByteArray payload;
        int reported;
    } cases[] = {
        {"a code", close_payload(4401), 4401},
        {"a code and a reason", close_payload(1001) + "bye", 1001},
        {"the last code that the protocol defines", close_payload(1014), 1014},
        {"the first code of a library", close_payload(3000), 3000},
        {"the last code of an application", close_payload(4999), 4999},
        {"no code", {}, WebSocket::no_status},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        Connection c;
        c.open(frame(0x88, each.payload));
        EXPECT_THAT(c.sent_when_closed(),
                    testing::ElementsAre(
                        testing::Pair(0x8, each.payload.first(std::min<qsizetype>(2, each.payload.size())))));
        EXPECT_EQ(c.socket.close_code(), each.reported);
    }
}

TEST(WebSocket, AServerThatBreaksTheProtocolOrABoundIsLeft) {
    const QByteArray fragments = frame(0x01, {}) + [] {
        QByteArray empty;
        for (int i = 0; i < 100; ++i) empty += frame(0x00, {});
        return empty;
    }();
    struct Case {
        std::string what;
        QByteArray then;
        int code;  // That the client sends before it goes, and reports.
    };
    std::vector<Case> cases{
        {"a masked frame", QByteArray::fromHex("8184") + "abcd" + "xxxx", WebSocket::protocol_error},
        {"the first reserved bit", frame(0xc1, "x"), WebSocket::protocol_error},
        {"the second reserved bit", frame(0xa1, "x"), WebSocket::protocol_error},
        {"the third reserved bit", frame(0x91, "x"), WebSocket::protocol_error},
        {"a ping longer than a control frame may be", frame(0x89, QByteArray(126, 'p')),
         WebSocket::protocol_error},
        {"a close frame longer than a control frame may be",
         frame(0x88, close_payload(1000) + QByteArray(124, 'r')), WebSocket::protocol_error},
        {"an unknown control opcode", frame(0x8b, {}), WebSocket::protocol_error},
        {"a continuation of nothing", frame(0x80, "x"), WebSocket::protocol_error},
        {"a message inside a message", frame(0x01, "a") + frame(0x81, "b"), WebSocket::protocol_error},
        {"a binary frame inside a text", frame(0x01, "a") + frame(0x82, "b"), WebSocket::protocol_error},
        {"a fragmented ping", frame(0x09, "p"), WebSocket::protocol_error},
        {"an unknown opcode", frame(0x83, "x"), WebSocket::protocol_error},
        {"a length with its top bit set", QByteArray::fromHex("817f8000000000000002") + "ok",
         WebSocket::protocol_error},
        {"a close frame of one byte", frame(0x88, "x"), WebSocket::protocol_error},
        {"a close code that stands for no close frame", frame(0x88, close_payload(1006)),
         WebSocket::protocol_error},
        {"a close reason that is not UTF-8", frame(0x88, close_payload(1000) + "\xc3\x28"),
         WebSocket::protocol_error},
        {"a close reason that ends inside a character", frame(0x88, close_payload(1000) + "ok\xce"),
         WebSocket::protocol_error},
        {"text that is not UTF-8", frame(0x81, "\xc3\x28"), WebSocket::invalid_text},
        {"text of a character's first byte", frame(0x81, "\xce"), WebSocket::invalid_text},
        {"text that ends after two bytes of three", frame(0x81, "\xe0\x80"), WebSocket::invalid_text},
        {"text that ends after three bytes of four", frame(0x81, "\xf0\x80\x80"), WebSocket::invalid_text},
        {"text that ends inside a character", frame(0x81, "ok\xce"), WebSocket::invalid_text},
        {"text in fragments that ends inside a character",
         frame(0x01, "ok") + frame(0x00, "\xf0\x9f") + frame(0x80, "\x98"), WebSocket::invalid_text},
        {"a message past the bound", frame(0x01, QByteArray(100, 'a')) + QByteArray::fromHex("807e0400"),
         WebSocket::message_too_big},
        {"a binary message past the bound",
         frame(0x02, QByteArray(1000, 'b')) + frame(0x80, QByteArray(25, 'b')), WebSocket::message_too_big},
        {"a message of too many fragments, all empty", fragments, WebSocket::message_too_big},
    };
    for (const int code : {0, 999, 1004, 1005, 1015, 1016, 2999, 5000}) {
        cases.push_back({"a close code that may not be sent: " + std::to_string(code),
                         frame(0x88, close_payload(code)), WebSocket::protocol_error});
    }
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        Connection c;
        c.open(each.then);
        EXPECT_THAT(c.sent_when_closed(), testing::ElementsAre(testing::Pair(0x8, close_payload(each.code))));
        EXPECT_TRUE(c.texts.empty());
        EXPECT_EQ(c.socket.close_code(), each.code);
    }
}

TEST(WebSocket, AWrongOrEndlessHandshakeNeverOpens) {
    const struct {
        const char* what;
        QByteArray answer;
        QByteArray headers;  // Added to the proper answer.
    } cases[] = {
        {"a forged accept",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: forged\r\n\r\n"},
        {"no upgrade", "HTTP/1.1 200 OK\r\n\r\n"},
        {"an endless answer", "HTTP/1.1 101 Switching\r\n" + QByteArray(20'000, 'x')},
        {"an extension that was not asked for", {}, "Sec-WebSocket-Extensions: permessage-deflate\r\n"},
        {"a subprotocol that was not asked for", {}, "Sec-WebSocket-Protocol: chat\r\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        Connection c;
        c.server.handshake = each.answer;
        c.server.answer_headers = each.headers;
        c.open(frame(0x81, "hello"));
        ASSERT_TRUE(run_until([&] { return c.closed == 1; }));
        EXPECT_FALSE(c.opened);
        EXPECT_TRUE(c.texts.empty());
        EXPECT_EQ(c.socket.close_code(), WebSocket::abnormal);
    }
}

// Closed while its connection is still being made: the connection that comes after is let go, and nothing
// is heard of it.
TEST(WebSocket, AConnectionGivenUpWhileItIsMadeIsLetGo) {
    Connection c;
    c.open(frame(0x81, "hello"));
    c.socket.abort();
    EXPECT_TRUE(run_until([&] { return c.server.ended(); }));
    EXPECT_FALSE(c.opened);
    EXPECT_TRUE(c.texts.empty());
}

// Gives `check` an open connection over TCP and then one over TLS, whose server has stopped reading. What
// waits to be sent is counted before and after encryption alike: TLS takes all that it is given at once into
// a buffer of its own.
void to_a_server_that_reads_nothing(const std::function<void(Connection&)>& check) {
    const test::TrustingTheTestAuthority trusting;
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "over TLS" : "over TCP");
        Connection c(QHostAddress::LocalHost,
                     secure ? std::optional(test::test_certificates().trusted) : std::nullopt);
        c.open({});
        ASSERT_TRUE(run_until([&] { return c.opened; }));
        c.server.set_reading(false);
        check(c);
    }
}

TEST(WebSocket, AServerThatSendsPingsButReadsNothingCannotFillTheClientsMemory) {
    to_a_server_that_reads_nothing([](Connection& c) {
        constexpr int pings = 256 * 1024;
        c.server.write(frame(0x89, QByteArray(125, 'p')).repeated(pings) + frame(0x81, "read"));
        ASSERT_TRUE(run_until([&] { return c.texts.size() == 1; }));

        c.server.set_reading(true);
        c.socket.send_text("end");
        const auto ends_with_end = [&] {
            const auto frames = client_frames(c.server.received());
            return !frames.empty() && frames.back() == std::pair<int, QByteArray>(0x1, "end");
        };
        ASSERT_TRUE(run_until(ends_with_end));
        EXPECT_LT(client_frames(c.server.received()).size(), pings / 4);
    });
}

TEST(WebSocket, AServerThatReadsNothingHasTheConnectionEndedOnceTooMuchWaitsToBeSent) {
    to_a_server_that_reads_nothing([](Connection& c) {
        const QString message(64 * 1024, 'm');
        for (int i = 0; i < 2000 && c.closed == 0; ++i) {  // Far more than the sockets between them hold.
            c.socket.send_text(message);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(run_until([&] { return c.closed == 1; }));
        EXPECT_EQ(c.socket.close_code(), WebSocket::abnormal);
    });
}

TEST(WebSocketOverTls, OpensOnlyToAServerWhoseCertificateHolds) {
    const test::TrustingTheTestAuthority trusting;
    const test::TestCertificates& certificates = test::test_certificates();
    const struct {
        const char* what;
        const test::TlsIdentity& identity;
        bool opens;
    } cases[] = {
        {"signed by the trusted authority", certificates.trusted, true},
        {"self-signed", certificates.self_signed, false},
        {"signed by an authority that nobody trusts", certificates.untrusted, false},
        {"for another name", certificates.wrong_name, false},
        {"expired", certificates.expired, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        Connection c(QHostAddress::LocalHost, each.identity);
        c.open(frame(0x81, "secret"));
        ASSERT_TRUE(run_until([&] { return c.opened || c.closed == 1; }));
        EXPECT_EQ(c.opened, each.opens);
        if (each.opens) {
            ASSERT_TRUE(run_until([&] { return c.texts.size() == 1; }));
            EXPECT_EQ(c.texts.front(), "secret");
        } else {
            EXPECT_TRUE(c.server.request().isEmpty()) << "the handshake went out";
        }
    }
}

}  // namespace
}  // namespace halvorune::desktop::api
