// What happens to one sample: being stored, timed and converted.

#include <gmock/gmock.h>

#include <future>

#include "media/capture/mf/frame_time.h"
#include "media/capture/mf/locked_sample.h"
#include "media/capture/mf/nv12_converter.h"
#include "media/capture/mf/sample_inbox.h"
#include "media/capture/mf/text.h"
#include "platform/linux/cameras/camera_sample.h"
#include "platform/linux/com_object.h"
#include "tests/support/pattern_reader.h"

namespace halvorune::media::capture::mf {
namespace {

using namespace std::chrono_literals;

// Answers ReadSample() through on_request, which lets a test act at the moment when the inbox asks
// for the next sample. It delivers nothing itself: the tests call OnReadSample() as Media
// Foundation would.
class HookedReader final : public platform::ComObject<IMFSourceReader> {
public:
    HRESULT SetStreamSelection(DWORD, BOOL) override { return E_FAIL; }
    HRESULT GetNativeMediaType(DWORD, DWORD, IMFMediaType**) override { return E_FAIL; }
    HRESULT GetCurrentMediaType(DWORD, IMFMediaType**) override { return E_FAIL; }
    HRESULT SetCurrentMediaType(DWORD, DWORD*, IMFMediaType*) override { return E_FAIL; }
    HRESULT ReadSample(DWORD, DWORD, DWORD*, DWORD*, LONGLONG*, IMFSample**) override { return on_request(); }

    std::function<HRESULT()> on_request = [] { return S_OK; };
};

class SampleInboxTest : public testing::Test {
protected:
    void SetUp() override { inbox->request_from(*reader); }

    void arrive(LONGLONG time) {
        // The pointer made here ends with this statement, so the inbox has to hold its own
        // reference to the sample.
        inbox->OnReadSample(S_OK, 0, 0, time,
                            platform::make_camera_sample({}, MFVideoFormat_MJPG, time).get());
    }

    // Gives -1 when the item taken holds no sample.
    LONGLONG take_sample() {
        LONGLONG time = -1;
        if (const auto item = inbox->take(0ms); item.sample) item.sample->GetSampleTime(&time);
        return time;
    }

    std::shared_ptr<Signal> signal = std::make_shared<Signal>();
    ComPtr<HookedReader> reader = platform::make_com<HookedReader>();
    ComPtr<SampleInbox> inbox = SampleInbox::create(signal);
};

TEST_F(SampleInboxTest, KeepsTheNewestTwoAndReportsAWakeFirstAndAStopLast) {
    EXPECT_EQ(inbox->take(0ms).result, ReadResult::timed_out);
    arrive(1);
    arrive(2);
    // Refuses the request that follows sample 3, so the failure is queued behind the samples still
    // waiting.
    reader->on_request = [] { return MF_E_VIDEO_RECORDING_DEVICE_PREEMPTED; };
    arrive(3);
    signal->wake = true;

    EXPECT_EQ(inbox->take(0ms).result, ReadResult::woken);
    // The inbox keeps two samples: 3 pushed out 1, which is the one counted as lost. The wake was
    // set last and was still reported first.
    EXPECT_EQ(take_sample(), 2);
    EXPECT_EQ(take_sample(), 3);
    EXPECT_EQ(inbox->lost(), 1U);
    EXPECT_EQ(hresult_text(inbox->take(0ms).failure), "MF_E_VIDEO_RECORDING_DEVICE_PREEMPTED (0xC00D3EA3)");
}

TEST_F(SampleInboxTest, AnEventEndsTheRequests) {
    // Set after SetUp() has made its request, so it catches a request made after an event.
    reader->on_request = [] {
        ADD_FAILURE() << "asked for more";
        return S_OK;
    };
    // A bad status counts before the flags: E_INVALIDARG with an end of stream is failed, not
    // gone. With S_OK the flag decides, and the error flag gives E_FAIL as the code.
    const std::tuple<HRESULT, DWORD, ReadResult, const char*> cases[] = {
        {HRESULT_FROM_WIN32(ERROR_DEVICE_REMOVED), 0, ReadResult::gone, "0x80070651"},
        {E_INVALIDARG, MF_SOURCE_READERF_ENDOFSTREAM, ReadResult::failed, "0x80070057"},
        {S_OK, MF_SOURCE_READERF_ERROR, ReadResult::failed, "0x80004005"},
        {S_OK, MF_SOURCE_READERF_ENDOFSTREAM, ReadResult::gone, "0xC00D3E84"},
        {S_OK, MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED, ReadResult::output_type_changed, "0x00000000"},
    };
    for (const auto& [status, flags, result, text] : cases) {
        inbox->OnReadSample(status, 0, flags, 0, nullptr);
        const SampleInbox::Item item = inbox->take(0ms);
        EXPECT_EQ(item.result, result);
        EXPECT_EQ(hresult_text(item.failure), text);
    }
}

// The sample that comes with a change of type is already in the new type.
TEST_F(SampleInboxTest, KeepsTheSampleThatAnnouncesANewTypeForAfterTheChange) {
    for (const DWORD flag :
         {MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED, MF_SOURCE_READERF_NATIVEMEDIATYPECHANGED}) {
        arrive(1);
        inbox->OnReadSample(S_OK, 0, flag, 2, platform::make_camera_sample({}, MFVideoFormat_NV12, 2).get());
        // Sample 1 is still in the old type, so it must come out before the change. Reporting the
        // change first would have it read in the wrong layout.
        EXPECT_EQ(take_sample(), 1);
        EXPECT_EQ(inbox->take(0ms).result, flag == MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED
                                               ? ReadResult::output_type_changed
                                               : ReadResult::native_type_changed);
        EXPECT_EQ(take_sample(), 2);
        EXPECT_EQ(inbox->take(0ms).result, ReadResult::timed_out);
    }
}

TEST_F(SampleInboxTest, ACallbackThatOutlastsTheWaitKeepsItsReaderAlive) {
    std::promise<void> entered;
    std::promise<void> released;
    reader->on_request = [&] {
        entered.set_value();
        released.get_future().wait();
        return S_OK;
    };
    // With neither a sample nor an event the inbox just asks again, and that request blocks in
    // on_request until released is set.
    std::thread callback([this] { inbox->OnReadSample(S_OK, 0, 0, 0, nullptr); });
    entered.get_future().wait();

    inbox->close();
    // The callback can't return yet, so drain() has to give up waiting by itself.
    inbox->drain();
    const int with_the_reader = platform::live_com_objects;
    reader.reset();
    // The test's reference is gone but the running callback holds another, so the reader is
    // destroyed after the callback is done with it.
    EXPECT_EQ(platform::live_com_objects, with_the_reader);
    released.set_value();
    callback.join();
    EXPECT_EQ(platform::live_com_objects, with_the_reader - 1);
}

// Padded rows, 8 of YUY2 or 6 of NV12 luma and chroma, which only the pitch tells apart from packed ones.
TEST(LockedSample, TakesThePitchFromEitherKindOfLockAndRefusesABottomUpPicture) {
    const std::pair<GUID, Mode> formats[] = {
        {MFVideoFormat_NV12, {40, 4, 30, 1, PixelFormat::nv12}},
        {MFVideoFormat_YUY2, {40, 8, 30, 1, PixelFormat::yuy2}},
    };
    for (const auto& [subtype, mode] : formats) {
        for (const int pitch : {128, -128}) {
            const int rows = mode.format == PixelFormat::nv12 ? 6 : 8;
            const platform::CameraPicture picture{std::vector<std::uint8_t>(128 * rows), pitch, 80};
            const LockedSample locked(platform::make_camera_sample(picture, subtype, 7),
                                      {.mode = mode, .output_format = mode.format, .stride = 80});
            EXPECT_EQ(locked.view().time, 7);
            // A negative pitch means rows stored from the bottom up: the view then has no data,
            // though the time is still read. A pitch of 128 replaces the configured stride of 80,
            // and six NV12 rows make 768 bytes.
            EXPECT_EQ(locked.view().data != nullptr, pitch > 0);
            EXPECT_EQ(locked.view().stride, std::max(pitch, 0));
            EXPECT_EQ(locked.view().size, pitch > 0 ? 128U * rows : 0U);
        }
    }
}

TEST(FrameTime, PrefersTheDeviceThenFollowsTheStreamAtItsSmallestDelay) {
    constexpr std::int64_t ms = 1'000'000;
    // Sample times are in units of 100 ns, 10,000 to the millisecond, while now and the result are
    // in nanoseconds.
    constexpr std::int64_t ticks = ms / 100;
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    struct Step {
        SampleView sample;
        std::int64_t now;
        std::int64_t captured;
    };
    // The steps share one offset, so their order matters. A device time 2000 ms old or in the
    // future is passed over. The stream starts with an offset of 10,000 ms, so time 20 gives
    // 10,020. Time 40 would give 10,040, later than its arrival at 10,035, so the offset drops to
    // 9,995 and time 60 gives 10,055. Time 80 would give 10,075, too far behind 12,000, so the
    // offset starts anew at 11,920 and time 100 gives 12,020.
    const Step steps[] = {
        {{.device_time = 9500 * ticks}, 10'000 * ms, 9500 * ms},
        {{}, 10'000 * ms, 10'000 * ms},
        {{.time = 0, .device_time = 8000 * ticks}, 10'000 * ms, 10'000 * ms},
        {{.time = 20 * ticks, .device_time = 11'000 * ticks}, 10'027 * ms, 10'020 * ms},
        {{.time = 40 * ticks}, 10'035 * ms, 10'035 * ms},
        {{.time = 60 * ticks}, 10'060 * ms, 10'055 * ms},
        {{.time = 80 * ticks}, 12'000 * ms, 12'000 * ms},
        {{.time = 100 * ticks}, 12'021 * ms, 12'020 * ms},
        // Offsets that lie further apart than a signed difference holds.
        {{.time = largest / 100}, 13'000 * ms, 13'000 * ms},
        {{.time = 0}, 14'000 * ms, 14'000 * ms},
        {{.time = 20 * ticks}, 14'021 * ms, 14'020 * ms},
    };
    std::optional<std::int64_t> offset;
    for (const auto& [sample, now, captured] : steps) EXPECT_EQ(frame_time(offset, sample, now), captured);
}

TEST(Nv12Converter, RefusesADamagedJpegAndScalesOneOfAnotherSize) {
    const std::vector<std::uint8_t> jpeg =
        platform::ColourBars({640, 360, 30, 1, MFVideoFormat_MJPG}).draw(0).bytes;
    std::vector<std::uint8_t> corrupt = jpeg;
    // FF 00 is how JPEG writes a data byte of FF, so this spoils the picture data without adding a
    // marker.
    for (std::size_t i = 0; i < 64; ++i) corrupt[jpeg.size() / 2 + i] = i % 2 == 0 ? 0xFF : 0;

    Nv12Converter converter(1);
    std::string error;
    ASSERT_TRUE(converter.configure(
        {.width = 320, .height = 180, .format = PixelFormat::mjpg, .sample_size = 100}, error));
    // All attempts write to this one buffer. The good picture comes last, which shows that the
    // failures before it leave the converter usable.
    const auto buffer = converter.pool()->acquire();
    EXPECT_FALSE(converter.convert({}, *buffer));
    EXPECT_FALSE(converter.convert(std::span(jpeg).first(jpeg.size() / 2), *buffer));
    EXPECT_FALSE(converter.convert(corrupt, *buffer));
    ASSERT_TRUE(converter.convert(jpeg, *buffer));
    EXPECT_LE(bar_error(test::image_of(make_video_frame(buffer, 0, 0)), 0), 2);
}

TEST(Nv12Converter, MakesPacketBuffersForTheLargestSampleYet) {
    const std::vector<std::uint8_t> jpeg =
        platform::ColourBars({320, 180, 30, 1, MFVideoFormat_MJPG}).draw(0).bytes;
    std::vector<std::uint8_t> large = jpeg;
    large.resize(2'000'000);  // Bytes after the end of the picture are ignored.

    Nv12Converter converter(1);
    std::string error;
    ASSERT_TRUE(converter.configure({.width = 320, .height = 180, .format = PixelFormat::mjpg}, error));
    // Without a sample_size the packet buffer starts at 1 MiB. Each size expected here has 64
    // bytes on top of the sample's.
    EXPECT_EQ(converter.packet_buffer_size(), 1'048'576U + 64);
    const auto buffer = converter.pool()->acquire();
    EXPECT_TRUE(converter.convert(jpeg, *buffer));
    EXPECT_EQ(converter.packet_buffer_size(), 1'048'576U + 64);
    EXPECT_TRUE(converter.convert(large, *buffer));
    EXPECT_EQ(converter.packet_buffer_size(), 2'000'064U);

    ASSERT_TRUE(converter.configure(
        {.width = 320, .height = 180, .format = PixelFormat::mjpg, .sample_size = 300'000}, error));
    // Configuring anew sizes the buffer from sample_size, even though the old one was larger. The
    // sample of 400,000 bytes then makes it grow again.
    EXPECT_EQ(converter.packet_buffer_size(), 300'064U);
    EXPECT_TRUE(converter.convert(std::span(large).first(400'000), *buffer));
    EXPECT_EQ(converter.packet_buffer_size(), 400'064U);
}

}  // namespace
}  // namespace halvorune::media::capture::mf
