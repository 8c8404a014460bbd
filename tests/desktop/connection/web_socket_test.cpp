#include "desktop/connection/push/web_socket.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>

#include "tests/desktop/connection/waiting.h"

namespace halvorune::desktop::api {
namespace {

QByteArray frame(std::uint8_t first, const QByteArray& payload) {
    return QByteArray(1, static_cast<char>(first)) + static_cast<char>(payload.size()) + payload;
}

QByteArray close_payload(int code) {
    const std::array<char, 2> bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    return {bytes.data(), bytes.size()};
}

// The frames that the client sent, unmasked, as opcode and payload.
std::vector<std::pair<int, QByteArray>> client_frames(QByteArrayView bytes) {
    std::vector<std::pair<int, QByteArray>> frames;
    while (bytes.size() >= 6) {
        const int length = static_cast<std::uint8_t>(bytes[1]) & 0x7f;  // The tests send short ones.
        if (bytes.size() < 6 + length) break;                           // Not all here yet.
        const QByteArrayView mask = bytes.sliced(2, 4);
        QByteArray payload = bytes.sliced(6, length).toByteArray();
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        frames.emplace_back(static_cast<std::uint8_t>(bytes[0]) & 0x0f, payload);
        bytes = bytes.sliced(6 + length);
    }
    return frames;
}

// A client and a server that answers its handshake as it is told, then sends what it is told.
struct Connection {
    explicit Connection(const QHostAddress& address = QHostAddress::LocalHost) {
        EXPECT_TRUE(server.listen(address));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { on_read(); });
        });
        QObject::connect(&socket, &WebSocket::opened, [this] { opened = true; });
        QObject::connect(&socket, &WebSocket::closed, [this] { ++closed; });
        QObject::connect(&socket, &WebSocket::text_received,
                         [this](const QString& text) { texts.push_back(text); });
    }

    void on_read() {
        received += peer->readAll();
        if (answered) return;
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0) return;
        const qsizetype at = received.indexOf("Sec-WebSocket-Key:") + 18;
        const QByteArray key = received.sliced(at, received.indexOf('\r', at) - at).trimmed();
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                .toBase64();
        request = received.first(end);
        received.remove(0, end + 4);
        answered = true;
        peer->write(handshake.isNull() ? "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                         "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                                             accept + "\r\n\r\n"
                                       : handshake);
        peer->write(then);
    }

    void open(QByteArray to_send) {
        then = std::move(to_send);
        QUrl url("ws:///push?a=1");
        url.setHost(server.serverAddress().toString());
        url.setPort(server.serverPort());
        socket.open(url);
    }

    QTcpServer server;
    QTcpSocket* peer = nullptr;
    QByteArray handshake;  // Null for a proper answer.
    QByteArray then;
    QByteArray request;  // The handshake, without its blank line.
    QByteArray received;
    bool answered = false;
    WebSocket socket{WebSocket::Limits{.message_bytes = 1024, .close_wait = 200ms}};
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
        EXPECT_TRUE(c.request.startsWith("GET /push?a=1 HTTP/1.1\r\n")) << c.request.constData();
        EXPECT_TRUE(c.request.contains("\r\nHost: " + host.toUtf8() + ':' +
                                       QByteArray::number(c.server.serverPort()) + "\r\n"))
            << c.request.constData();
    }
}

TEST(WebSocket, PutsFragmentsTogetherAndAnswersPingsBetweenThem) {
    Connection c;
    c.open(frame(0x01, "hel") + frame(0x89, "p") + frame(0x80, "lo") + frame(0x81, "again"));
    ASSERT_TRUE(run_until([&] { return c.texts.size() == 2; }));
    EXPECT_THAT(c.texts, testing::ElementsAre("hello", "again"));
    c.socket.send_text("hi");
    ASSERT_TRUE(run_until([&] { return client_frames(c.received).size() == 2; }));
    EXPECT_THAT(client_frames(c.received), testing::ElementsAre(testing::Pair(0xa, QByteArray("p")),
                                                                testing::Pair(0x1, QByteArray("hi"))));
    EXPECT_EQ(c.closed, 0);
}

TEST(WebSocket, AServerThatSendsPingsButReadsNothingCannotFillTheClientsMemory) {
    Connection c;
    c.open({});
    ASSERT_TRUE(run_until([&] { return c.opened; }));
    c.peer->setReadBufferSize(1024);  // It leaves the pongs in the client's socket.
    QObject::disconnect(c.peer, &QTcpSocket::readyRead, nullptr, nullptr);
    constexpr int pings = 256 * 1024;
    const QByteArray ping = frame(0x89, QByteArray(125, 'p'));
    for (int i = 0; i < pings; ++i) c.peer->write(ping);
    c.peer->write(frame(0x81, "read"));
    ASSERT_TRUE(run_until([&] { return c.texts.size() == 1; }));

    c.peer->setReadBufferSize(0);
    QObject::connect(c.peer, &QTcpSocket::readyRead, [&] { c.received += c.peer->readAll(); });
    c.socket.send_text("end");
    const auto ends_with_end = [&] {  // A masked text frame of three bytes: "end".
        if (c.received.size() < 9) return false;
        const QByteArrayView tail = QByteArrayView(c.received).last(9);
        return tail[0] == '\x81' && tail[1] == '\x83' && client_frames(tail).front().second == "end";
    };
    ASSERT_TRUE(run_until(ends_with_end));
    EXPECT_LT(client_frames(c.received).size(), pings / 4);
}

TEST(WebSocket, ReportsTheServersCloseCodeAndAnswersIt) {
    Connection c;
    c.open(frame(0x88, close_payload(4401)));
    ASSERT_TRUE(run_until([&] { return c.closed == 1 && !c.received.isEmpty(); }));
    EXPECT_EQ(c.socket.close_code(), 4401);
    EXPECT_THAT(client_frames(c.received), testing::ElementsAre(testing::Pair(0x8, close_payload(4401))));
}

TEST(WebSocket, AServerThatBreaksTheProtocolIsLeft) {
    const struct {
        const char* what;
        QByteArray then;
        int code;  // That the client sends before it goes.
    } cases[] = {
        {"a masked frame", QByteArray::fromHex("8184") + "abcd" + "xxxx", WebSocket::protocol_error},
        {"a continuation of nothing", frame(0x80, "x"), WebSocket::protocol_error},
        {"a message inside a message", frame(0x01, "a") + frame(0x81, "b"), WebSocket::protocol_error},
        {"a fragmented ping", frame(0x09, "p"), WebSocket::protocol_error},
        {"an unknown opcode", frame(0x83, "x"), WebSocket::protocol_error},
        {"a binary message", frame(0x82, "x"), WebSocket::unsupported_data},
        {"a close frame of one byte", frame(0x88, "x"), WebSocket::protocol_error},
        {"a close code that may not be sent", frame(0x88, close_payload(1006)), WebSocket::protocol_error},
        {"a close reason that is not UTF-8", frame(0x88, close_payload(1000) + "\xc3\x28"),
         WebSocket::protocol_error},
        {"text that is not UTF-8", frame(0x81, "\xc3\x28"), WebSocket::invalid_text},
        {"a message past the bound", frame(0x01, QByteArray(100, 'a')) + QByteArray::fromHex("807e0400"),
         WebSocket::message_too_big},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        Connection c;
        c.open(each.then);
        ASSERT_TRUE(run_until([&] { return c.closed == 1 && !c.received.isEmpty(); }));
        EXPECT_TRUE(c.texts.empty());
        EXPECT_THAT(client_frames(c.received),
                    testing::ElementsAre(testing::Pair(0x8, close_payload(each.code))));
    }
}

TEST(WebSocket, AWrongOrEndlessHandshakeNeverOpens) {
    for (const QByteArray& answer :
         {QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Accept: forged\r\n\r\n"),
          QByteArray("HTTP/1.1 200 OK\r\n\r\n"),
          QByteArray("HTTP/1.1 101 Switching\r\n") + QByteArray(20'000, 'x')}) {
        Connection c;
        c.handshake = answer;
        c.open({});
        ASSERT_TRUE(run_until([&] { return c.closed == 1; }));
        EXPECT_FALSE(c.opened);
        EXPECT_EQ(c.socket.close_code(), WebSocket::abnormal);
    }
}

}  // namespace
}  // namespace halvorune::desktop::api
