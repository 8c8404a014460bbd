// The receiver's rules, without a network.
#include <gmock/gmock.h>

#include "media/transport/receiver/frame_assembler.h"
#include "media/transport/receiver/loss_meter.h"
#include "media/transport/receiver/viewer_reporter.h"
#include "media/transport/sample_window.h"

namespace halvorune::media {
namespace {

constexpr std::int64_t ms = 1'000'000;

FragmentHeader fragment(std::uint32_t count, std::uint16_t index, std::uint16_t k, std::uint32_t epoch = 1) {
    return {.stream_id = 7,
            .frame_count = count,
            .index = index,
            .k = k,
            .flags = sealed_flag | key_frame_flag,
            .frame_size = static_cast<std::uint32_t>(k * fragment_payload_size),
            .epoch = epoch};
}

FragmentHeader not_key(FragmentHeader header) {
    header.flags = sealed_flag;
    return header;
}

class Assembler : public testing::Test {
protected:
    bool completes(const FragmentHeader& header) {
        return assembler.add_fragment(header, payload).has_value();
    }

    FrameAssembler assembler{7};
    std::array<std::uint8_t, fragment_payload_size> payload{};
};

TEST_F(Assembler, StartsAtAKeyFrameInEachEpochAndNeverGoesBack) {
    EXPECT_FALSE(completes(not_key(fragment(4, 0, 1))));
    EXPECT_TRUE(completes(fragment(5, 0, 1)));
    EXPECT_EQ(assembler.frames_lost(), 0U);

    EXPECT_FALSE(completes(fragment(8, 0, 2)));
    EXPECT_FALSE(completes(fragment(8, 0, 2))) << "a duplicate";
    EXPECT_FALSE(completes(fragment(8, 2, 3))) << "it contradicts the first";
    EXPECT_TRUE(completes(not_key(fragment(10, 0, 1))));
    EXPECT_FALSE(completes(fragment(8, 1, 2)));
    EXPECT_FALSE(completes(fragment(11, 0, 2)));

    EXPECT_FALSE(completes(not_key(fragment(0, 0, 1, 2))));
    EXPECT_TRUE(completes(fragment(1, 0, 1, 2)));
    EXPECT_FALSE(completes(fragment(12, 0, 1, 1))) << "the sender has left that epoch";
    EXPECT_EQ(assembler.frames_delivered(), 3U);
    EXPECT_EQ(assembler.frames_lost(), 2U);
}

TEST_F(Assembler, NeedsAKeyFrameAfterTheLossesThatADecoderCannotNotice) {
    const auto needs_key_frame_after = [&](const FragmentHeader& header) {
        completes(header);
        return assembler.needs_key_frame();
    };
    EXPECT_TRUE(needs_key_frame_after(not_key(fragment(1, 0, 1)))) << "the first key frame is missing";
    EXPECT_FALSE(needs_key_frame_after(fragment(2, 0, 1)));
    EXPECT_FALSE(needs_key_frame_after(not_key(fragment(17, 0, 1)))) << "14 are missing";
    EXPECT_TRUE(needs_key_frame_after(not_key(fragment(33, 0, 1)))) << "15 are missing";
    EXPECT_TRUE(needs_key_frame_after(not_key(fragment(34, 0, 1))));
    EXPECT_FALSE(needs_key_frame_after(fragment(100, 0, 1)));
}

TEST_F(Assembler, MarksTheFrameAfterOneGivenUpOrAnOutageButNotAfterProbes) {
    const auto follows_loss = [&](std::uint32_t count) {
        return assembler.add_fragment(fragment(count, 0, 1), payload).value().follows_loss;
    };
    EXPECT_FALSE(follows_loss(100));
    EXPECT_FALSE(follows_loss(102));
    completes(fragment(103, 0, 2));
    EXPECT_TRUE(follows_loss(104));
    EXPECT_FALSE(follows_loss(105));
    EXPECT_TRUE(follows_loss(105 + 15 + 1));
}

TEST_F(Assembler, GivesUpTheOldestFramesToStayWithinItsLimits) {
    for (std::uint32_t count = 1; count <= 17; ++count) completes(fragment(count, 0, 2));
    EXPECT_EQ(assembler.frames_lost(), 1U);
    EXPECT_FALSE(completes(fragment(1, 0, 1))) << "only newer frames could make room";
    EXPECT_TRUE(completes(fragment(17, 1, 2)));

    const auto lost = assembler.frames_lost();
    for (std::uint32_t count = 20; count < 23; ++count) completes(fragment(count, 0, 3000));
    EXPECT_EQ(assembler.frames_lost(), lost + 1) << "three frames of 3.3 MiB do not fit";
}

TEST(LossMeter, CountsAFrameOnceItIsEightBehindOrItsEpochEnds) {
    LossMeter meter;
    for (std::uint16_t index = 0; index < 3; ++index) meter.note_fragment(fragment(100, index, 5));
    meter.note_fragment(fragment(107, 0, 1));
    EXPECT_EQ(meter.take_interval_loss(), 0U);
    meter.note_fragment(fragment(108, 0, 3));
    EXPECT_EQ(meter.take_interval_loss(), 400'000U);

    meter.note_fragment(fragment(0, 0, 9, 2));
    meter.note_fragment(fragment(109, 0, 9, 1));
    EXPECT_EQ(meter.take_interval_loss(), 500'000U);
    EXPECT_EQ(meter.fragments_expected(), 9U);
    EXPECT_EQ(meter.fragments_missing(), 4U);
}

TEST(SampleWindow, KeepsTheNewestSamplesAndSummarisesTheRecentOnes) {
    constexpr std::int64_t second = 1000 * ms;
    SampleWindow recent(2 * second, 3);
    EXPECT_FALSE(recent.summary(0));
    recent.add(0, 5);
    recent.add(1 * second, 1);
    recent.add(5 * second / 2, 9);
    EXPECT_EQ(recent.summary(5 * second / 2), (SampleSummary{2, 1, 9, 9})) << "ranks 1 and 2 of 2";
    EXPECT_EQ(recent.summary(0), (SampleSummary{3, 5, 9, 9})) << "samples stamped later than now count";

    recent.add(3 * second, 4);
    EXPECT_EQ(recent.summary(0), (SampleSummary{3, 4, 9, 9})) << "the oldest sample gave way";
    EXPECT_FALSE(recent.summary(6 * second));
}

TEST(ViewerReporter, ReportsWhatHappenedSinceTheLastReport) {
    ViewerReporter reporter;
    reporter.restart(0);
    reporter.set_hardware_decoding(true);
    for (int frame = 1; frame <= 20; ++frame) {
        reporter.frame_delivered(frame, 1000 * ms);
        reporter.frame_shown(frame, (1000 + frame) * ms);
    }
    reporter.frame_delivered(21, 0);
    reporter.frame_shown(21, 1500 * ms);
    reporter.frame_shown(4097, 1500 * ms);

    ASSERT_EQ(reporter.next_due(), 2000 * ms);
    EXPECT_EQ(reporter.take_report(7, {.frames_lost = 3, .fragments_recovered = 4, .loss_ppm = 5}, 2000 * ms),
              (ViewerReport{7, 1, 2000, 22, 3, 4, {10, 19, 20}, 5, true}));
    EXPECT_EQ(reporter.take_report(7, {.frames_lost = 100'000, .fragments_recovered = 5}, 72'000 * ms),
              (ViewerReport{7, 2, 0xffff, 0, 0xffff, 1, {}, 0, true}));
}

}  // namespace
}  // namespace halvorune::media
