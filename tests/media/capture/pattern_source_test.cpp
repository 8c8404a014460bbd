/*
 * Checks the built-in pattern source from URI to delivered frames, then the arithmetic and buffers
 * beneath it. A source is made from a URI, opened to settle size and rate, and started with a
 * callback that runs while the test's own thread waits on counters, trouble or a recorder.
 * Callback data without a lock is therefore read only once the source has been stopped or
 * destroyed. The last two tests call the frame clock and the buffer pool directly, without a
 * source.
 */
#include <gmock/gmock.h>

#include <atomic>

#include "media/capture/frame_pool.h"
#include "media/capture/paced/pacer.h"
#include "tests/support/frame_recorder.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;
using test::wait_until;

// A failed open is reported but the source still comes back, so the caller carries on with a
// closed one. The URI must be one that make_source accepts, since the pointer is used unchecked.
std::unique_ptr<CaptureSource> opened(const std::string& uri) {
    auto source = make_source({uri});
    EXPECT_TRUE(source->open({uri})) << source->error();
    return source;
}

TEST(SourceUri, OnlyPatternAndFileMakeASource) {
    for (const char* uri : {"", ":abc", "abc", "Pattern:1x1", "pat-tern:x", "mf:a:b", "c:\\a.mp4"}) {
        EXPECT_FALSE(make_source({uri})) << uri;
    }
    // Making a source looks at the scheme alone; what follows it is judged by open().
    EXPECT_TRUE(make_source({"pattern:nonsense"}));
    // The split is at the first colon, so a drive letter's colon stays in the rest.
    EXPECT_EQ(split_uri("file:D:\\a.mp4")->rest, "D:\\a.mp4");
}

TEST(PatternSource, OpensInTheWrittenOrRequestedModeOrSaysWhyNot) {
    const std::string too_fast = "a frame rate must be from 1/1000000 to 1000 frames a second, not ";
    const std::string too_small = "pattern: needs an even size of at least 80x32, not ";
    // Each outcome is either the settled mode or the error. A requested width replaces the URI's
    // width alone, a denominator without a numerator is ignored, and a requested rate replaces the
    // whole written one: 25 over 0 gives 25, not 25/7.
    const std::pair<SourceSpec, std::string> cases[] = {
        {{"pattern:"}, "1280x720@50"},
        {{"pattern:80x032"}, "80x32@50"},
        {{"pattern:640x360@30000/1001"}, "640x360@30000/1001"},
        {{.uri = "pattern:640x360@30", .width = 320, .fps_den = 7}, "320x360@30"},
        {{.uri = "pattern:640x360@30/7", .fps_num = 25, .fps_den = 0}, "640x360@25"},
        {{"pattern:16384x32@1000"}, "16384x32@1000"},
        {{"file:x"}, "not a pattern: URI: file:x"},
        {{"pattern:78x32"}, too_small + "78x32@50"},
        {{"pattern:81x32"}, too_small + "81x32@50"},
        {{"pattern:640x360@1001"}, too_fast + "640x360@1001"},
        {{"pattern:640x360@1/1000001"}, too_fast + "640x360@1/1000001"},
        {{"pattern:2000000000x32"}, "at most 16384x16384, not 2000000000x32@50"},
    };
    const auto source = make_source({"pattern:"});
    for (const auto& [spec, outcome] : cases) {
        EXPECT_EQ(source->open(spec) ? format_mode(source->mode()) : source->error(), outcome);
    }
    // These break the syntax, so the message quotes the text instead of a mode. 2147483648 is one
    // more than a 32-bit int holds, whereas the 2000000000 above fits and fails on its range.
    for (const std::string rest : {"640X360", "640x360@", "640x360@30/", "x360", "@50", "+640x360",
                                   "-640x360", "640x360/2", "640x360@0", "640x2147483648"}) {
        EXPECT_FALSE(source->open({"pattern:" + rest}));
        EXPECT_EQ(source->error(),
                  "pattern: takes WxH or WxH@fps, e.g. pattern:1280x720@50, not '" + rest + "'");
    }

    // The last open() failed, which leaves the source closed.
    source->start([](VideoFrame) { ADD_FAILURE() << "a closed source delivered"; });
    EXPECT_NE(source->error(), "");
}

// A slot at 200 frames a second lasts 5 ms and the callback takes at least 18 ms, so three whole
// slots pass before the next frame can be delivered.
TEST(PatternSource, StampsEveryFrameAndKeepsTheScheduleWhenItIsLate) {
    test::FrameRecorder recorder;
    const auto source = opened("pattern:330x180@200");
    source->start([record = recorder.callback()](const VideoFrame& frame) {
        record(frame);
        std::this_thread::sleep_for(18ms);
    });
    ASSERT_TRUE(recorder.wait_for_more(5));
    source->stop();

    const auto seen = recorder.seen();
    for (const auto& frame : seen) {
        EXPECT_EQ(frame.stamp, frame.sequence);
        const auto slots = static_cast<std::int64_t>(frame.sequence - seen[0].sequence);
        // Capture times follow from the frame's number, not from when it was delivered, so the
        // spacing is exact even for late frames.
        EXPECT_EQ(frame.capture_ns - seen[0].capture_ns, slots * 5'000'000);
    }
    EXPECT_GE(seen[1].sequence - seen[0].sequence, 3U);
    EXPECT_EQ(source->counters().delivered, seen.size());
    // Numbers start at 0 and skipped slots use theirs up: delivering 0, 4 and 8 would mean 9 - 3 =
    // 6 lost.
    EXPECT_EQ(source->counters().lost, seen.back().sequence + 1 - seen.size());

    source->start(recorder.callback());
    ASSERT_TRUE(recorder.wait_for_more(1));
    EXPECT_GT(recorder.seen().back().sequence, seen.back().sequence);
}

TEST(PatternSource, DropsWhileFramesAreHeldAndTheyOutliveIt) {
    std::vector<VideoFrame> held;
    auto source = opened("pattern:80x32@500");
    source->start([&](VideoFrame frame) { held.push_back(std::move(frame)); });
    ASSERT_TRUE(wait_until([&] { return source->counters().dropped >= 3; }));
    // The callback fills `held` without a lock, so the source has to be gone before the vector is
    // read. The frames must keep their own pixels alive from here on.
    source.reset();

    ASSERT_EQ(held.size(), 6U);
    for (const VideoFrame& frame : held) EXPECT_EQ(read_frame_stamp(test::image_of(frame)), frame.sequence);
}

TEST(PatternSource, TheFirstCallbackMayStopItButNotRestartIt) {
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> errors;
        std::atomic<int> calls = 0;
        const auto source = opened("pattern:80x32@1000");
        source->start([&](VideoFrame) {
            EXPECT_FALSE(source->open({"pattern:"}));
            errors.push_back(source->error());
            source->start([](VideoFrame) {});
            errors.push_back(source->error());
            source->stop();
            // Counted last, so the waiting thread sees a call only after both errors are stored. A
            // second delivery after stop() would leave four errors instead of two.
            ++calls;
        });
        ASSERT_TRUE(wait_until([&] { return calls > 0; }));
        source->stop();
        EXPECT_THAT(errors, testing::ElementsAre("open() can't be called from the frame callback",
                                                 "start() can't be called from the frame callback"));
    }
}

// At one frame in 1000 seconds, the source spends its time asleep between frames. The restart must
// deliver its first frame promptly, and stop() must cut the following sleep short.
TEST(PatternSource, AThrowingCallbackEndsDeliveryAndALongSleepEndsAtStop) {
    test::FrameRecorder recorder;
    const auto source = opened("pattern:80x32@1/1000");
    source->start([](VideoFrame) { throw std::runtime_error("full"); });
    ASSERT_TRUE(wait_until([&] { return source->trouble() == Trouble::failing; }));
    EXPECT_EQ(source->error(), "capture stopped: full");

    source->start(recorder.callback());
    EXPECT_FALSE(source->trouble());
    ASSERT_TRUE(wait_until([&] { return !recorder.seen().empty(); }));
    source->stop();
}

// The slot is 12,000,000,001, nearly 13 years in: 400,400,000 seconds plus one frame of
// 33,366,666.67 ns, rounded down. Multiplying slot, 1001 and a billion directly would give about
// 1.2e22, beyond 64 bits. The inverse must allow for the rounding, as the rounded time lies just
// short of the exact start of the slot.
TEST(FrameTiming, IsExactAfterYears) {
    constexpr std::uint64_t slot = 30'000ULL * 400'000 + 1;
    const std::int64_t time = capture::frame_time(7, slot, 30000, 1001);
    EXPECT_EQ(time, 7 + 400'400'000'000'000'000 + 33'366'666);
    EXPECT_EQ(capture::frames_elapsed(7, time, 30000, 1001), slot);
    EXPECT_EQ(capture::frames_elapsed(7, time - 1, 30000, 1001), slot - 1);
}

TEST(FramePool, CyclesThroughAlignedBuffersAndSkipsThoseHeld) {
    const capture::Nv12Layout layout = capture::nv12_layout(1366, 768);
    // 1408 is the next multiple of 64 above 1366, and the total is 1408 x 768 x 3/2. An odd height
    // is refused.
    EXPECT_EQ(layout.stride, 1408);
    EXPECT_EQ(layout.total_bytes, 1'622'016U);
    EXPECT_THROW(capture::nv12_layout(640, 481), std::invalid_argument);

    capture::FramePool pool(layout, 3);
    const auto first = pool.acquire();
    // The buffer is released at the end of this statement; the address is kept only for
    // comparison. With the first of three still held, the next acquire moves on to the third
    // although the second is free, and the one after skips the first and returns to the second.
    const void* second = pool.acquire().get();
    EXPECT_NE(pool.acquire().get(), second);
    EXPECT_EQ(pool.acquire().get(), second);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first->luma_row(0)) % 4096, 0U);
}

}  // namespace
}  // namespace halvorune::media
