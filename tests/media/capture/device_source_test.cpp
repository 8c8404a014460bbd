// The device source and the Media Foundation session, over a reader that plays what the test tells it.

#include <gmock/gmock.h>

#include <deque>

#include "media/capture/mf/session.h"
#include "tests/media/capture/fake_feed.h"
#include "tests/support/frame_recorder.h"

namespace halvorune::media::capture::mf {
namespace {

using namespace std::chrono_literals;
using test::wait_until;
using testing::ElementsAre;
using testing::Field;
using Seen = test::FrameRecorder::Seen;

struct Step {
    ReadResult result = ReadResult::sample;
    SampleView sample;
    std::uint64_t overtaken = 0;
    int new_stride = 0;
};

// Shared by the test and one reader after another: steps not yet read outlive a reader that fails,
// and the next opening goes on with them.
struct Script {
    std::shared_ptr<Signal> signal;
    std::deque<Step> steps;  // Under the signal's mutex.
    ReaderMode layout{{80, 32, 30}, PixelFormat::nv12, 80};
    std::atomic<int> openings = 0;
    std::atomic<bool> refuses = false;
};

class ScriptedReader final : public Reader {
public:
    // The layout is copied, so a change of stride ends with this reader, and a reopened one starts
    // from the script's layout again.
    explicit ScriptedReader(Script& script) : script_(script), layout_(script.layout) {}

    std::vector<Mode> modes() override { return {layout_.mode}; }
    bool set_mode(const Mode&, ReaderMode& settled, std::string& error) override {
        return current_mode(settled, error);
    }
    bool current_mode(ReaderMode& settled, std::string&) override {
        settled = layout_;
        return true;
    }
    bool start(std::string&) override { return true; }
    std::uint64_t lost() override { return lost_; }
    std::string error() override { return "the capture device stopped: 0x80004005"; }

    ReadResult read(std::chrono::milliseconds, SampleView& view) override {
        Signal& signal = *script_.signal;
        std::unique_lock lock(signal.mutex);
        // play() doesn't notify, so steps are found by polling every 2 ms, whatever timeout the
        // caller passes. A wake is reported before any waiting step, and reporting it uses it up.
        signal.cv.wait_for(lock, 2ms, [&] { return signal.wake || !script_.steps.empty(); });
        if (std::exchange(signal.wake, false)) return ReadResult::woken;
        if (script_.steps.empty()) return ReadResult::timed_out;

        const Step step = script_.steps.front();
        script_.steps.pop_front();
        view = step.sample;
        lost_ += step.overtaken;
        if (step.result == ReadResult::output_type_changed) layout_.stride = step.new_stride;
        return step.result;
    }

private:
    Script& script_;
    ReaderMode layout_;
    std::uint64_t lost_ = 0;
};

class DeviceSourceTest : public testing::Test {
protected:
    bool open(std::chrono::milliseconds stall_timeout = 1h) {
        const auto factory = [this](const std::string&, std::shared_ptr<Signal> signal, std::string& error) {
            // Kept from the first opening, for play() and read() to lock. A test that plays to a
            // second source has to reset it first.
            if (!script.signal) script.signal = std::move(signal);
            const bool refuses = script.refuses;
            ++script.openings;
            if (refuses) error = "busy";
            return refuses ? nullptr : std::make_unique<ScriptedReader>(script);
        };
        // A stall timeout of one hour keeps stalls out of the tests that don't ask for them.
        // Retries wait between 1 and 8 ms, and there are two frame buffers.
        source = make_mf_device_source(registry, factory, {stall_timeout, 1ms, 8ms}, 2);
        // The registry must have listed cam first, or the URI has no address to open.
        return registry->wait_listed(test::patience) && source->open({"mf:cam"});
    }

    void play(std::initializer_list<Step> steps) {
        const std::lock_guard lock(script.signal->mutex);
        script.steps.insert(script.steps.end(), steps);
    }

    void wait_for_frames(std::size_t count) {
        ASSERT_TRUE(wait_until([&] { return recorder.seen().size() == count; }));
    }

    const std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(8192, 90);
    const SampleView good{pixels.data(), pixels.size()};
    Script script;
    test::FrameRecorder recorder;
    test::FakeFeed* feed = new test::FakeFeed(test::FakeFeed::Devices{{.id = "cam", .address = "at-1"}});
    std::shared_ptr<device::DeviceRegistry> registry =
        std::make_shared<device::DeviceRegistry>(std::unique_ptr<test::FakeFeed>(feed));
    // Declared last and so destroyed first, while the script, the recorder and the registry that
    // it uses still exist.
    std::unique_ptr<CaptureSource> source;
};

TEST_F(DeviceSourceTest, EveryKindOfLossLeavesAGapInTheSequence) {
    ASSERT_TRUE(open());
    source->start(recorder.callback());
    SampleView jump = good;
    jump.discontinuity = true;
    // NV12 at 80x32 is 32 rows of luma and 16 of chroma, 80 bytes each. That makes 3840 bytes, and
    // this has one too few.
    const SampleView cut_short{pixels.data(), 80 * 48 - 1};
    play({{.sample = good},
          {.sample = jump, .overtaken = 2},
          {.sample = {}},
          {.sample = cut_short},
          {.sample = good}});
    wait_for_frames(3);

    // The first frame is 0. Two overtaken samples and the discontinuity skip 1 to 3, so the second
    // frame is 4. The empty sample and the short one use up 5 and 6, so the last is 7. That makes
    // 2 + 1 + 1 + 1 = 5 lost.
    EXPECT_THAT(recorder.seen(),
                ElementsAre(Field(&Seen::sequence, 0), Field(&Seen::sequence, 4), Field(&Seen::sequence, 7)));
    EXPECT_EQ(source->counters().lost, 5U);
}

TEST_F(DeviceSourceTest, AFrameDroppedForWantOfABufferLeavesNone) {
    // Shared with the callback, which the source, a member, may still call when a test fails early.
    const auto held = std::make_shared<std::vector<VideoFrame>>();
    ASSERT_TRUE(open());
    source->start([held](VideoFrame frame) { held->push_back(std::move(frame)); });
    play({{.sample = good}, {.sample = good}, {.sample = good}});
    ASSERT_TRUE(wait_until([&] { return source->counters().dropped == 1; }));
    // Stopped first, so that the callback can't touch the vector while it is being cleared.
    source->stop();

    held->clear();
    source->start(recorder.callback());
    play({{.sample = good}});
    wait_for_frames(1);
    // The two held frames took numbers 0 and 1 and both buffers. The third sample was dropped
    // without taking a number, and stopping doesn't restart the count, so the next is 2.
    EXPECT_EQ(recorder.seen()[0].sequence, 2U);
}

TEST_F(DeviceSourceTest, AStalledDeviceStaysOpenAndRecovers) {
    ASSERT_TRUE(open(10ms));
    std::atomic<bool> clear_at_the_frame = false;
    // Read inside the callback to show that the trouble is cleared before the frame is handed out,
    // not after.
    source->start([&](const VideoFrame&) { clear_at_the_frame = !source->trouble(); });
    ASSERT_TRUE(wait_until([&] { return source->trouble() == Trouble::failing; }));
    EXPECT_EQ(source->error(), "");

    play({{.sample = good}});
    EXPECT_TRUE(wait_until([&] { return clear_at_the_frame.load(); }));
    EXPECT_EQ(script.openings, 1);
    source->stop();
}

TEST_F(DeviceSourceTest, ReopensAfterEachFailureUntilAFrameComes) {
    ASSERT_TRUE(open());
    source->start([](const VideoFrame&) { throw std::runtime_error("full"); });
    const auto shows = [&](Trouble trouble, const std::string& error) {
        return wait_until([&] { return source->trouble() == trouble && source->error() == error; });
    };
    play({{ReadResult::failed}});
    EXPECT_TRUE(shows(Trouble::failing, "the capture device stopped: 0x80004005"));
    play({{.sample = good}});
    EXPECT_TRUE(shows(Trouble::failing, "capture failed: full"));
    // A stride of 79 can't hold a row of 80 luma bytes, so this change can't be followed and ends
    // in a failure.
    play({{.result = ReadResult::output_type_changed, .new_stride = 79}});
    EXPECT_TRUE(shows(Trouble::failing, "the capture device's format changed"));

    // It said nothing itself; only the registry knows that it has gone.
    feed->change_to({});
    EXPECT_TRUE(shows(Trouble::unplugged, "the capture device is unplugged"));
    script.refuses = true;
    feed->change_to({{.id = "cam", .address = "at-2"}});
    EXPECT_TRUE(shows(Trouble::failing, "busy"));

    const int before = script.openings;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return script.openings >= before + 8; }));
    // At a steady 1 ms, eight openings would take about 8 ms. The bound of 24 ms asks for an
    // average of 3, which a delay growing towards its limit of 8 ms reaches.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * 8ms) << "the delay has not grown";

    // Replaces the throwing callback while refusals still keep frames away.
    source->start(recorder.callback());
    script.refuses = false;
    play({{.sample = good}});
    wait_for_frames(1);
    EXPECT_FALSE(source->trouble());
}

TEST_F(DeviceSourceTest, FollowsAChangeOfStrideWithoutReopening) {
    for (const PixelFormat format : {PixelFormat::nv12, PixelFormat::yuy2}) {
        const int row = format == PixelFormat::nv12 ? 80 : 160;
        script.layout = {{80, 32, 30, 1, format}, format, row};
        script.signal.reset();
        ASSERT_TRUE(open());

        // Padding that would show if the rows were read at the old stride.
        std::vector<std::uint8_t> padded;
        for (int i = 0; i < 48; ++i) {
            padded.insert(padded.end(), row, 90);
            padded.insert(padded.end(), 16, 0);
        }
        const auto last_pixel = std::make_shared<std::atomic<int>>(-1);
        source->start([last_pixel](const VideoFrame& frame) {
            // At the old stride, row 1 would start in the padding and read 0 instead of 90. Taking
            // the smaller of a luma and a chroma value lets either one show the error.
            const test::Image image = test::image_of(frame);
            *last_pixel = std::min(image.at(0, 1)[0], image.at(79, 31)[2]);
        });
        // The NV12 sample states no stride of its own, so the reader's new one, 80 + 16 = 96, has
        // to be used.
        play({{.result = ReadResult::output_type_changed, .new_stride = row + 16},
              {.sample = {padded.data(), padded.size(), format == PixelFormat::nv12 ? 0 : row + 16}}});
        ASSERT_TRUE(wait_until([&] { return *last_pixel >= 0; }));
        // Ends the source before padded goes, since the sample points into it.
        source.reset();
        EXPECT_EQ(*last_pixel, 90);
    }
    // One opening for each format, so neither change of stride reopened the device.
    EXPECT_EQ(script.openings, 2);
}

TEST_F(DeviceSourceTest, RefusesLayoutsThatItCannotRead) {
    using enum PixelFormat;
    // The NV12 row has 600 bytes for 640 pixels. YUY2 takes two bytes a pixel, so 1279 is one
    // short of 1280. NV12 shares chroma between pairs of pixels, so a width of 641 fails even with
    // a long enough stride.
    const std::pair<ReaderMode, const char*> cases[] = {
        {{{640, 480, 30}, nv12, 600}, "an NV12 layout we can't take"},
        {{{640, 480, 30}, yuy2, 0}, "the device's YUY2 type has no stride"},
        {{{640, 480, 30}, yuy2, 1279}, "the driver's YUYV rows are too short"},
        {{{641, 480, 30}, nv12, 641}, "the capture device's size can't be converted to NV12: 641x480@30"},
        {{{640, 480, 30, 1, i420}}, "the capture device offers no mode in NV12, YUY2 or MJPG"},
    };
    for (const auto& [layout, error] : cases) {
        script.layout = layout;
        EXPECT_FALSE(open());
        EXPECT_EQ(source->error(), error);
    }
}

}  // namespace
}  // namespace halvorune::media::capture::mf
