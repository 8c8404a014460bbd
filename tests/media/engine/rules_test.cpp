/*
 * Checks the engine's timing rules on made-up times instead of real waiting. FrameRate and the two
 * assessors get timestamps and facts built here, with cases on either side of their limits.
 * TicketLease runs on a Worker with a ManualClock, and the TicketOffice counts how often it asks
 * for a ticket.
 */
#include <gtest/gtest.h>

#include "media/engine/frame_rate.h"
#include "media/engine/sender_assessor.h"
#include "media/engine/ticket_lease.h"
#include "media/engine/viewer_assessor.h"
#include "tests/support/manual_clock.h"
#include "tests/support/ticket_office.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t now = to_ns(100s);

constexpr std::int64_t ago(std::chrono::milliseconds time) {
    return now - to_ns(time);
}

// The uplink figure is far below the target even here. By itself that leaves the broadcast live;
// it takes weak_uplink as well to make a complaint.
SenderFacts healthy_broadcast(std::int64_t at = now) {
    return {.last_frame_ns = at,
            .last_answer_ns = at,
            .admitted_on = StreamIdentity{2, true},
            .uplink_bps = 900'000,
            .target_bps = 8'000'000};
}

TEST(FrameRate, ASteadySourceReadsItsOwnRateWhenEverItIsAskedFor) {
    struct Case {
        double fps;
        std::int64_t jitter_ns;  // Of the frames, alternately early and late.
        std::chrono::nanoseconds asked_every;
    };
    const Case cases[] = {{50, 0, 250ms},    {50, 0, 50ms},         {50, 3'000'000, 250ms},
                          {29.97, 0, 250ms}, {25, 2'000'000, 50ms}, {60, 0, 250ms}};
    for (const Case& c : cases) {
        FrameRate rate;
        // At 50 fps with 3 ms of jitter, frames 0, 1 and 2 come at 4, 30 and 44 ms, so the gaps
        // alternate between 26 and 14 ms.
        const auto frame_ns = [&](int n) {
            return 7'000'000 + static_cast<std::int64_t>(n * 1e9 / c.fps) +
                   (n % 2 ? c.jitter_ns : -c.jitter_ns);
        };
        // Kept from tick to tick, so a frame is added once, at the first tick that isn't before
        // it.
        int next = 0;
        for (int tick = 0; tick < 40; ++tick) {
            // A timer's tick comes a few milliseconds late now and then.
            const std::int64_t now = 1'000'000'000 + tick * c.asked_every.count() + tick % 3 * 4'000'000;
            while (frame_ns(next) <= now) rate.add(frame_ns(next++));
            EXPECT_EQ(std::lround(rate.per_second(now)), std::lround(c.fps)) << c.fps << " fps at " << now;
        }
    }
}

TEST(FrameRate, KnowsNothingFromTheFirstRushOrAfterTheSourceFallsSilent) {
    FrameRate rate;
    for (int i = 0; i < 5; ++i) rate.add(i * 1'000'000);
    // Five frames within 4 ms would otherwise read as 1000 fps.
    EXPECT_EQ(rate.per_second(10'000'000), 0);

    for (int i = 1; i <= 40; ++i) rate.add(i * 40'000'000);
    EXPECT_EQ(std::lround(rate.per_second(1'600'000'000)), 25);
    // The last frame came at 1.6 s, so the source has been silent for 2.1 s.
    EXPECT_EQ(rate.per_second(3'700'000'000), 0);
}

TEST(SenderAssessor, NamesTheCauseThatComesFirstOnTheRoad) {
    using enum SenderState;
    using Change = void (*)(SenderFacts&);
    // A silence of 2000 ms is still accepted, one of 2001 ms isn't. When several causes hold, one
    // is named: no_video before relay_lost, and an old refusal before missing answers.
    const std::pair<Change, SenderStatus> cases[] = {
        {[](auto&) {}, {live}},
        {[](auto& f) { f.admitted_on->broadcast = false; }, {ready}},
        {[](auto& f) { f = {}; }, {connecting}},
        {[](auto& f) { f.last_frame_ns = ago(1000ms), f.last_answer_ns = ago(2000ms); }, {live}},
        {[](auto& f) { f.last_frame_ns = f.last_answer_ns = ago(2001ms); }, {problem, "no_video"}},
        {[](auto& f) { f.last_frame_ns = ago(5s), f.source_error = "gone"; }, {problem, "source: gone"}},
        {[](auto& f) { f.last_answer_ns = ago(2001ms); }, {problem, "relay_lost"}},
        {[](auto& f) {
             // A refusal that is 100 ms old still reads as connecting; after 3 s the same one is a
             // problem.
             f.admitted_on.reset(), f.refusal = {VerdictCode::full, ago(100ms)};
         },
         {connecting}},
        {[](auto& f) {
             f.refusal = {VerdictCode::full, ago(3s)}, f.last_answer_ns = ago(3s);
         },
         {problem, "full"}},
        {[](auto& f) {
             f.refusal = {VerdictCode{42}, ago(3s)}, f.last_answer_ns = ago(3s);
         },
         {problem, "unknown"}},
        {[](auto& f) { f.ticket_error = "forbidden"; }, {problem, "ticket: forbidden"}},
        {[](auto& f) { f.ticket_error = "unreachable", f.ticket_is_being_retried = true; }, {live}},
    };
    for (const auto& [change, expected] : cases) {
        SenderFacts facts = healthy_broadcast();
        change(facts);
        // A fresh assessor for each case, because it remembers how long an uplink has been weak.
        const SenderStatus status = SenderAssessor().assess(facts, now);
        EXPECT_EQ(status.detail, expected.detail);
        EXPECT_EQ(status.state, expected.state) << expected.detail;
    }
}

TEST(SenderAssessor, AnUplinkIsWeakOnlyWhenBothSignsHaveHeldForThreeSeconds) {
    SenderAssessor assessor;
    const auto cause_at = [&](std::chrono::milliseconds time, bool weak) {
        SenderFacts facts = healthy_broadcast(to_ns(time));
        facts.weak_uplink = weak;
        return assessor.assess(facts, to_ns(time)).detail;
    };
    EXPECT_EQ(cause_at(0s, false), "");
    EXPECT_EQ(cause_at(10s, true), "");
    // This good reading restarts the count. Without that, 14 s would be 4 s after the first weak
    // reading and already a complaint. From 14 s to 17.1 s the weakness lasts 3.1 s, just past the
    // limit.
    EXPECT_EQ(cause_at(12s, false), "");
    EXPECT_EQ(cause_at(14s, true), "");
    EXPECT_EQ(cause_at(17100ms, true), "uplink_weak");
    EXPECT_EQ(cause_at(18s, false), "");
}

TEST(ViewerAssessor, BlamesTheSideThatFellSilent) {
    using enum ViewerState;
    // The first time decides whether the viewer is live: 999 ms is, 1000 ms isn't. The second
    // picks the side to blame, the broadcast if it is recent (50 ms), the viewer if it is old too
    // (980 ms). With the flag set, 1400 ms still means reconnecting and 1500 ms means elsewhere.
    const std::pair<ViewerFacts, ViewerStatus> cases[] = {
        {{}, {connecting, ViewerSide::viewer}},
        {{{}, ago(50ms)}, {connecting, ViewerSide::broadcast}},
        {{{}, ago(900ms)}, {connecting, ViewerSide::viewer}},
        {{ago(999ms), ago(999ms)}, {live}},
        {{ago(1000ms), ago(50ms)}, {reconnecting, ViewerSide::broadcast, 1000}},
        {{ago(1000ms), ago(980ms)}, {reconnecting, ViewerSide::viewer, 1000}},
        {{ago(1400ms), ago(1400ms), true}, {reconnecting, ViewerSide::broadcast, 1400, "replaced"}},
        {{ago(1500ms), ago(1500ms), true}, {elsewhere, ViewerSide::none, 1500, "replaced"}},
    };
    for (const auto& [facts, expected] : cases) EXPECT_EQ(assess_viewer(facts, now), expected);
}

TEST(TicketLease, AsksAgainOnlyWhenTheProviderWillNotAndBacksOff) {
    const StreamRef stream{StreamRef::Kind::viewer, "BRD"};
    test::TicketOffice office;
    test::ManualClock clock;
    std::optional<TicketLease> lease;
    Worker worker;
    const auto fetches_after = [&](std::chrono::milliseconds time) {
        // The empty call returns when the work queued before it is done. Only then does the clock
        // move and the lease tick, on the worker that it belongs to.
        worker.call([] {});  // The answers so far are in.
        clock.advance(time);
        worker.call([&] { lease->tick(); });
        return office.fetches();
    };
    worker.call([&] { lease.emplace(office, stream, worker, clock, [](const TicketResult&) {}); });
    EXPECT_EQ(fetches_after(60s), 1);

    office.announce(stream, test::TicketOffice::viewer_ticket(1, 1));
    worker.call([&] { lease->on_verdict(VerdictCode::replaced); });
    EXPECT_EQ(fetches_after(60s), 1);

    worker.call([&] { lease->on_verdict(VerdictCode::expired); });
    // The second fetch is made within 999 ms of the verdict and the third at 1000 ms. Another 1999
    // ms bring no fourth, so the pause has grown.
    EXPECT_EQ(fetches_after(999ms), 2);
    EXPECT_EQ(fetches_after(1ms), 3);
    EXPECT_EQ(fetches_after(1999ms), 3);
    worker.call([&] { lease->on_verdict(VerdictCode::ok); });
    EXPECT_EQ(fetches_after(60s), 3);

    // The ok above has reset the pauses: this error leads to a fetch at once and to the next after
    // 1 s again.
    office.announce(stream, {.error = TicketError::stream_changed});
    EXPECT_EQ(fetches_after(0s), 4);
    EXPECT_EQ(fetches_after(1s), 5);
    // The lease is declared before the worker that it refers to, so it would be destroyed after
    // it. It therefore ends here, on the worker.
    worker.call([&] { lease.reset(); });
}

}  // namespace
}  // namespace halvorune::media
