#include "media/transport/verdict_log.h"

#include <gmock/gmock.h>

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

constexpr std::int64_t at(std::chrono::milliseconds time) {
    return std::chrono::nanoseconds(time).count();
}

// A flood from the relay's address, as anybody may send one.
TEST(VerdictLog, AFloodOfVerdictsIsOneLineEachAndACountOnceItsPeriodIsOver) {
    VerdictLog log(10s);
    std::vector<std::string> lines;
    const auto keep = [&](std::optional<std::string> line) {
        if (line) lines.push_back(*line);
    };
    for (int i = 0; i < 30'000; ++i) {
        keep(log.on_verdict(7, i % 2 ? VerdictCode::replaced : VerdictCode::revoked, at(i * 1ms / 10)));
    }
    keep(log.on_verdict(8, VerdictCode::ok, at(5s)));
    EXPECT_TRUE(log.tick(at(9s)).empty());
    EXPECT_THAT(lines, ElementsAre("stream 7: revoked", "stream 7: replaced", "stream 8: ok"));

    EXPECT_THAT(log.tick(at(10s)), ElementsAre("stream 7: revoked, 14999 more within 10 s",
                                               "stream 7: replaced, 14999 more within 10 s"));
    EXPECT_EQ(log.on_verdict(7, VerdictCode::revoked, at(11s)), "stream 7: revoked");
    EXPECT_EQ(log.on_verdict(7, VerdictCode::revoked, at(12s)), std::nullopt);
    // Untold when no tick came: the count goes with the next line.
    EXPECT_EQ(log.on_verdict(7, VerdictCode::revoked, at(21s)),
              "stream 7: revoked, 1 more within 10 s; then stream 7: revoked");
    EXPECT_THAT(log.tick(at(40s)), ElementsAre());
}

}  // namespace
}  // namespace halvorune::media
