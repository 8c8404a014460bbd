#include "desktop/connection/push/reconnect_delay.h"

#include <gmock/gmock.h>

#include "base/clock.h"

namespace halvorune::desktop::api {
namespace {

using namespace std::chrono_literals;

constexpr auto ping_interval = 20s;

TEST(ReconnectDelay, DoublesUpToTheMostWhileNothingAnswers) {
    ReconnectDelay delay(500ms, 10s, ping_interval);
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 7; ++i) waits.push_back(delay.on_ended(0, 1006));
    EXPECT_THAT(waits, testing::ElementsAre(500ms, 1s, 2s, 4s, 8s, 10s, 10s));
    delay.reset();
    EXPECT_EQ(delay.on_ended(0, 1006), 500ms);
}

TEST(ReconnectDelay, StartsAgainOnlyAfterAConnectionThatLastedAndEndedWithoutAFault) {
    const struct {
        const char* what;
        std::chrono::milliseconds lasted;
        int close_code;
        bool starts_again;
    } cases[] = {
        {"closed after a ping interval", ping_interval, 1000, true},
        {"dropped after a ping interval", ping_interval, 1006, true},
        {"closed without a code after a ping interval", ping_interval, 1005, true},
        {"closed by a restarting service", 1h, 1012, true},
        {"closed just before a ping interval", ping_interval - 1ms, 1000, false},
        {"closed at its first answer", 0ms, 1000, false},
        {"its token refused", 1h, 4401, false},
        {"a protocol fault", 1h, 1002, false},
        {"text that is not UTF-8", 1h, 1007, false},
        {"a message past the bound", 1h, 1009, false},
        {"data of a kind that is not taken", 1h, 1003, false},
        {"a policy", 1h, 1008, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        ReconnectDelay delay(500ms, 10s, ping_interval);
        std::int64_t now = 0;
        for (int i = 0; i < 3; ++i) delay.on_ended(now, 1006);  // Three attempts in vain: 500, 1000, 2000.

        delay.on_answered(now);
        now += to_ns(each.lasted);
        delay.on_answered(now);  // Later answers leave the connection's start where it was.
        EXPECT_EQ(delay.on_ended(now, each.close_code), each.starts_again ? 500ms : 4s);
        // What the connection proved is spent with it.
        EXPECT_EQ(delay.on_ended(now + to_ns(1h), 1000), each.starts_again ? 1s : 8s);
    }
}

}  // namespace
}  // namespace halvorune::desktop::api
