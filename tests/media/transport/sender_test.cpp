// The sender's rules, in simulated time.
#include <gmock/gmock.h>

#include <future>

#include "media/transport/sender/callback_set.h"
#include "media/transport/sender/frame_counter.h"
#include "media/transport/sender/probe_planner.h"
#include "media/transport/wire/fragment.h"
#include "media/transport/wire/time_arithmetic.h"
#include "stage/relay/link.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::ElementsAre;
using testing::Ge;
using testing::Le;

constexpr std::int64_t ms = 1'000'000;

class Rate : public testing::Test {
protected:
    // One frame of 11 datagrams, sent and reported after `wait_ms`.
    std::optional<int> report(std::int64_t wait_ms, double mbps, std::int64_t delay_ms = 0,
                              bool key = false) {
        now += wait_ms * ms;
        rate.on_frame_sent(++count, {.send_start = now, .key = key});
        const std::int64_t first = now + relay_offset + delay_ms * ms;
        return rate.on_report({7, count, first, first + std::llround(80e6 / mbps), 11'000, 11, 11}, now);
    }

    RateController rate{1'500'000, 8'000'000, 0.65, 0.2};
    std::int64_t now = 0;
    std::int64_t relay_offset = -5000 * ms;
    std::uint32_t count = 0;
};

TEST_F(Rate, RisesOnceASecondButFallsSoonerWhenThroughputCollapses) {
    EXPECT_EQ(report(0, 10), 5'250'000);
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(report(100, 12.5));
    EXPECT_EQ(report(100, 12.5), 6'500'000);

    EXPECT_FALSE(report(50, 2));
    EXPECT_FALSE(report(50, 2));
    EXPECT_EQ(report(50, 2), 1'500'000);
    EXPECT_FALSE(rate.weak_uplink());
    for (int i = 0; i < 6; ++i) report(50, 2);
    EXPECT_TRUE(rate.weak_uplink());
}

TEST_F(Rate, DrainsARisingQueueUnlessAKeyFrameExplainsIt) {
    report(0, 10);
    EXPECT_FALSE(report(1000, 10, 8, true));
    EXPECT_FALSE(report(33, 10, 20));
    EXPECT_FALSE(report(33, 10, 30));
    EXPECT_FALSE(report(33, 10, 8));
    EXPECT_EQ(report(33, 10, 20), 4'000'000);
    EXPECT_EQ(rate.queuing_delay(now + 300 * ms), 20);
    EXPECT_EQ(rate.queuing_delay(now + 300 * ms + 1), 0);
}

TEST_F(Rate, TakesNoDelayFromAnotherRelaysClockOrFromOverflow) {
    report(0, 10);
    rate.forget_delays();
    relay_offset = -1000 * ms;
    report(33, 10);
    EXPECT_EQ(rate.queuing_delay(now), 0);

    for (const std::int64_t arrival : {never, -never})
        rate.on_report({7, count, arrival, -arrival, 1, 9, 9}, now);
    rate.on_report({7, count + 4096, now, now + ms, 1, 9, 9}, now);
    EXPECT_EQ(rate.queuing_delay(now), 0);
    EXPECT_EQ(rate.samples_taken(), 2U);
}

// An encoder at 30 frames a second, the controller and the planner, over the relay's model of a link.
class SimulatedStream : public testing::Test {
protected:
    void run(int seconds, double mbps) {
        link.reshape({.rate_bps = std::llround(mbps * 1e6), .loss = loss});
        for (int frame = 0; frame < 30 * seconds; ++frame, now += 1000 * ms / 30) {
            deliver_reports();
            const bool key = frame % 60 == 0;
            const double bytes = rate.wire_rate(rate.target()) / 8 / 30 * encoder_share * (key ? 3 : 1);
            const std::size_t datagrams = data_fragment_count(static_cast<std::size_t>(bytes));
            send(datagrams, {.send_start = now, .key = key});
            if (const auto probes = planner.on_frame(now, datagrams * max_datagram_size, key, false, rate)) {
                send(probes, {.send_start = now, .probe = true});
                planner.on_cluster_sent(count, probes, now);
                cluster_times_ms.push_back(now / ms);
            }
        }
    }

    void send(std::size_t datagrams, const SentFrameRecord& record) {
        rate.on_frame_sent(++count, record);
        ReceiveReport report{.frame_count = count, .expected = saturate_u16(datagrams)};
        for (std::size_t i = 0; i < datagrams; ++i) {
            const auto arrival = link.carry(max_datagram_size, now);
            if (!arrival) continue;
            if (report.received++ == 0) report.first_arrival_ns = *arrival;
            report.last_arrival_ns = *arrival;
            report.bytes += max_datagram_size;
        }
        if (report.received > 0 && (answers_probes || !record.probe)) reports.push_back(report);
    }

    void deliver_reports() {
        for (; !reports.empty() && reports.front().last_arrival_ns + 20 * ms <= now; reports.pop_front()) {
            const auto samples = rate.samples_taken();
            rate.on_report(reports.front(), now);
            planner.on_report(reports.front(), now, rate.samples_taken() > samples, rate);
        }
    }

    double target_on_wire_mbps() const { return rate.wire_rate(rate.target()) / 1e6; }

    RateController rate{1'500'000, 8'000'000, 0.65, 0.2};
    ProbePlanner planner{0};
    stage::Link link;
    std::deque<ReceiveReport> reports;
    std::vector<std::int64_t> cluster_times_ms;
    std::int64_t now = 0;
    std::uint32_t count = 0;
    double encoder_share = 1;
    double loss = 0;
    bool answers_probes = true;
};

TEST_F(SimulatedStream, SettlesBelowCapacityAfterEachFallAndClimbsBack) {
    for (const double mbps : {10.0, 4.0, 2.5, 10.0}) {
        run(4, mbps);
        for (int i = 0; i < 5; ++i) {
            run(2, mbps);
            EXPECT_THAT(target_on_wire_mbps(), AllOf(Ge(0.45 * mbps), Le(0.8 * mbps))) << mbps;
            EXPECT_EQ(link.backlog_ns(now), 0) << mbps;
        }
    }
}

TEST_F(SimulatedStream, ProbesFindTheRoomThatAStillPictureCannotShow) {
    run(5, 3);
    ASSERT_EQ(rate.target(), 1'500'000);
    EXPECT_EQ(planner.probes_sent(), 0U);

    encoder_share = 0.1;
    run(15, 10);
    EXPECT_GE(rate.target(), 4'500'000);
    EXPECT_LE(planner.probe_bytes_sent(), 0.1 * rate.wire_rate(rate.target()) / 8 * 20);
}

TEST_F(SimulatedStream, ProbingBacksOffAndStopsWhenTheRelayIgnoresIt) {
    encoder_share = 0.1;
    answers_probes = false;
    run(20, 100);
    ASSERT_EQ(cluster_times_ms.size(), 5U);
    EXPECT_GE(cluster_times_ms[0], 1000);
    for (int i = 1; i < 5; ++i) {
        EXPECT_NEAR(cluster_times_ms[i] - cluster_times_ms[i - 1], std::min(200 << i, 2000), 140);
    }

    planner.reset(now);
    loss = 0.2;
    run(5, 100);
    EXPECT_EQ(cluster_times_ms.size(), 5U) << "a lossy link is not probed";
    loss = 0;
    run(5, 100);
    EXPECT_GT(cluster_times_ms.size(), 5U);
}

// Frames of 600 bytes every 33 ms, a key frame a second, on a link measured at 4 Mbit/s.
TEST_F(Rate, ProbesFillHalfAFrameIntervalOfTheCapacityFromTheirBudget) {
    report(0, 4);
    ASSERT_EQ(rate.target(), 2'000'000);
    ProbePlanner planner(now);
    std::vector<std::pair<int, std::size_t>> clusters;
    for (int frame = 0; frame < 70; ++frame, now += 33 * ms) {
        const std::size_t probes = planner.on_frame(now, 600, frame % 30 == 0, false, rate);
        if (probes == 0) continue;
        clusters.emplace_back(frame, probes);
        planner.on_cluster_sent(1000 + frame, probes, now);
    }
    // None in the first second, nor within two frames of a key frame, nor while an unanswered cluster is
    // less than a second old. Each is (4e6 / 8 x 0.033 / 2 - 600) / 1208 = 6 probes, which the budget,
    // filling at 0.1 x 1.23 x 2e6 / 8 bytes a second, affords.
    EXPECT_THAT(clusters, ElementsAre(std::pair(33, 6U), std::pair(64, 6U)));
    EXPECT_EQ(planner.probe_bytes_sent(), 12U * max_datagram_size);
}

TEST(FrameCounter, MovesToAnUnusedEpochWhenTheCountsRunOut) {
    std::deque<std::uint32_t> draws = {5, 5, 6};
    const auto draw = [&] {
        const std::uint32_t epoch = draws.front();
        draws.pop_front();
        return epoch;
    };
    FrameCounter counter(draw, 0xffffffff);
    using Id = FrameCounter::Id;
    EXPECT_THAT((std::array{counter.next(), counter.next(), counter.next()}),
                ElementsAre(Id{5, 0xffffffff}, Id{6, 0}, Id{6, 1}));
}

struct Callbacks : CallbackSet {
    Slot<void()> slot;
};

TEST(CallbackSet, TheLatestSubscriptionHoldsAndMayEndItselfOrOutliveTheSet) {
    auto set = std::make_shared<Callbacks>();
    int calls = 0;
    Subscription first = set->subscribe<void()>(set->slot, [] { FAIL(); });
    Subscription second;
    second = set->subscribe<void()>(set->slot, [&] {
        second.reset();
        ++calls;
    });
    first.reset();
    set->deliver(set->slot);
    set->deliver(set->slot);
    EXPECT_EQ(calls, 1);

    const Subscription last = set->subscribe<void()>(set->slot, [] {});
    set.reset();
}

TEST(CallbackSet, EndingASubscriptionWaitsForItsRunningCallback) {
    const auto set = std::make_shared<Callbacks>();
    std::promise<void> entered;
    std::atomic<bool> returned = false;
    Subscription subscription = set->subscribe<void()>(set->slot, [&] {
        entered.set_value();
        std::this_thread::sleep_for(50ms);
        returned = true;
    });
    const std::jthread network([&] { set->deliver(set->slot); });
    entered.get_future().wait();
    subscription.reset();
    EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace halvorune::media
