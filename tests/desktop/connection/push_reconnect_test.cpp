#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>
#include <array>

#include "desktop/connection/push/web_socket_push_client.h"
#include "tests/desktop/connection/waiting.h"
#include "tests/support/manual_clock.h"
#include "tests/support/web_socket_server.h"

namespace halvorune::desktop::api {
namespace {

using test::server_frame;

constexpr auto first_wait = 10ms;

QByteArray close_frame(int code) {
    const std::array<char, 2> bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    return server_frame(0x88, QByteArrayView(bytes.data(), bytes.size()));
}

// The real time between the starts of `connections` successive connections to a service that answers the
// first ping of each and then, once the connection has lasted `lasted` on the client's clock, says `goodbye`.
std::vector<std::chrono::nanoseconds> waits_between_connections(std::chrono::milliseconds lasted,
                                                                const QByteArray& goodbye, int connections) {
    test::ManualClock clock;
    test::WebSocketServer service;
    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<std::chrono::nanoseconds> started;
    service.on_frame = [&](int, const QByteArray& payload) {
        const QString type = QJsonDocument::fromJson(payload)["type"].toString();
        if (type == "auth") {
            started.emplace_back(elapsed.nsecsElapsed());
        } else if (type == "ping") {
            service.write(server_frame(0x81, R"({"type": "pong"})"));
        } else if (type == "subscribe") {  // Which the client does once it has read the pong.
            clock.advance(lasted);
            service.write(goodbye);
        }
    };

    WebSocketPushClient client(
        service.url("/push"),
        {.first_reconnect_delay = first_wait, .max_reconnect_delay = 1h, .clock = &clock});
    client.subscribe("topic");
    client.set_token("token");
    client.start();
    EXPECT_TRUE(run_until([&] { return std::ssize(started) == connections; }));
    std::vector<std::chrono::nanoseconds> waits;
    for (std::size_t i = 1; i < started.size(); ++i) waits.push_back(started[i] - started[i - 1]);
    return waits;
}

// The jitter takes at most a fifth off each wait.
std::chrono::nanoseconds shortest_wait(int attempt) {
    return first_wait * (1 << attempt) * 4 / 5;
}

TEST(PushReconnect, AServiceThatEndsEachConnectionSoonOrForAFaultIsCalledEverLessOften) {
    const auto ping_interval = PushOptions{}.ping_interval;
    // Each wait that is measured also holds the connection's own start, which may take a second on a busy
    // machine: over this many connections, the last of growing waits would be many times that.
    constexpr int growing_connections = 8, restarted_connections = 12;
    const struct {
        const char* what;
        std::chrono::milliseconds lasted;
        QByteArray goodbye;
        bool waits_grow;
    } cases[] = {
        {"its token refused", ping_interval, close_frame(4401), true},
        {"its token refused in a message", ping_interval,
         server_frame(0x81, R"({"type": "error", "code": "unauthenticated"})"), true},
        {"text that is not UTF-8", ping_interval, server_frame(0x81, "\xc3\x28"), true},
        {"closed at its first answer", 0ms, close_frame(1000), true},
        {"closed after a ping interval", ping_interval, close_frame(1000), false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const int connections = each.waits_grow ? growing_connections : restarted_connections;
        const std::vector<std::chrono::nanoseconds> waits =
            waits_between_connections(each.lasted, each.goodbye, connections);
        ASSERT_EQ(std::ssize(waits), connections - 1);
        if (each.waits_grow) {
            for (int i = 0; i < connections - 1; ++i)
                EXPECT_GE(waits[i], shortest_wait(i)) << "attempt " << i;
        } else {
            // Each wait starts again at the first step; growing, the last would have lasted this long at
            // least.
            EXPECT_LT(std::ranges::max(waits), shortest_wait(connections - 2));
        }
    }
}

}  // namespace
}  // namespace halvorune::desktop::api
