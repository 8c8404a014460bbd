// The whole road from a camera's file to frames, through the real enumerator, reader and registry.

#include <gmock/gmock.h>

#include <future>

#include "base/clock.h"
#include "media/capture/capture_devices.h"
#include "media/capture/mf/enumerator.h"
#include "media/capture/mf/reader.h"
#include "media/capture/mf/runtime.h"
#include "platform/linux/cameras/camera_source.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/virtual_cameras.h"

namespace halvorune::media {
namespace {

using test::wait_until;
using testing::ElementsAre;
using testing::Field;

// Every test ends with a leak check: once the source and the devices are gone, the counts of live
// COM objects and Media Foundation startups must fall to zero. The counts are waited for, since
// the last release may happen on another thread. The cameras and the recorder are declared first,
// so they outlive the source that uses them.
class VirtualCameraTest : public testing::Test {
protected:
    void TearDown() override {
        source.reset();
        devices.reset();
        EXPECT_TRUE(wait_until([] { return platform::live_com_objects == 0; }));
        EXPECT_TRUE(wait_until([] { return platform::media_foundation_startups == 0; }));
    }

    // A plug or unplug reaches the monitor through a notification, so the listing may lag behind
    // the call. Only the number of devices is compared.
    void wait_until_listed(std::size_t count) {
        ASSERT_TRUE(wait_until([&] { return devices->monitor()->devices().size() == count; }));
    }

    // Waits for the listing, opens without asking for a mode, and returns once a new frame has
    // come, so recorder.seen().back() is then from this source. Assigning `source` destroys the
    // one before it. A failed assertion leaves only this helper, and the calling test runs on.
    void start(const std::string& uri) {
        ASSERT_TRUE(wait_until(
            [&] { return std::ranges::count(devices->monitor()->devices(), uri, &ListedDevice::uri) == 1; }));
        source = devices->make_source({uri});
        ASSERT_TRUE(source->open({uri})) << source->error();
        source->start(recorder.callback());
        ASSERT_TRUE(recorder.wait_for_more(1));
    }

    // An asynchronous reader of the camera that answers `callback`, with its first read asked for.
    static void start_reading(IMFMediaSource& camera, IMFSourceReaderCallback& callback,
                              platform::ComPtr<IMFSourceReader>& reader) {
        platform::ComPtr<IMFAttributes> settings;
        MFCreateAttributes(settings.put(), 1);
        // With this attribute set the reader is asynchronous: ReadSample returns at once, takes
        // null for its out parameters, and the answer comes through OnReadSample.
        settings->SetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, &callback);
        ASSERT_EQ(MFCreateSourceReaderFromMediaSource(&camera, settings.get(), reader.put()), S_OK);
        ASSERT_EQ(reader->ReadSample(0, 0, nullptr, nullptr, nullptr, nullptr), S_OK);
    }

    test::VirtualCameras cameras;
    test::FrameRecorder recorder;
    // The first argument switches the cameras on. Being optional, the devices can be destroyed or
    // rebuilt in the middle of a test.
    std::optional<CaptureDevices> devices{std::in_place, true, nullptr};
    std::unique_ptr<CaptureSource> source;
};

TEST_F(VirtualCameraTest, CamerasAppearAndGoWithTheirLabels) {
    const auto monitor = devices->monitor();
    std::atomic<int> changes = 0;
    // Declared after the counter it changes, so the subscription ends before the counter does.
    const Subscription subscription = monitor->on_change([&] { ++changes; });
    EXPECT_THAT(monitor->devices(), ElementsAre());

    // No read asks for these listings: only the notification does.
    const std::string twin = "name= Front Camera \nusb=2\nmode=640x480@30 yuy2\nmode=1280x720@30 mjpg\n";
    const std::string uri = cameras.plug("b", twin);
    ASSERT_TRUE(wait_until([&] { return changes == 1; }));
    EXPECT_THAT(monitor->devices(), ElementsAre(Field(&ListedDevice::uri, uri)));

    // The labels show how gaps are filled: a camera without a name becomes "Capture device", one
    // without a USB version has no USB part, and the twin gets "(#2)". With several modes the
    // larger picture is named, so 1280x720 wins over 640x480. 60000/1001 is shown as 59.94 and
    // 15/2 as 7.50.
    cameras.plug("a", twin);
    cameras.plug("c", "mode=1920x1080@60000/1001 nv12");
    cameras.plug("d", "name=Caméra\nusb=1\nmode=160x120@15/2 yuy2");
    cameras.plug("e", "name=Card\nusb=3\nmode=640x480@30 nv12\nmode=640x480@30 nv12");
    cameras.plug("f", "name=Card\nusb=3.1\nmode=640x480@30 nv12");
    // None of these modes is usable, by its zero rate, its format or its size, so the camera isn't
    // listed and six of the seven remain.
    cameras.plug("g", "name=Useless\nmode=640x480@0 nv12\nmode=640x480@30 rgb\nmode=99999x1@1 nv12");
    wait_until_listed(6);
    const auto named = [](const char* name) { return Field(&ListedDevice::name, name); };
    EXPECT_THAT(monitor->devices(), ElementsAre(named("Front Camera · USB 2.0 · 1280×720 at 30 fps"),
                                                named("Front Camera · USB 2.0 · 1280×720 at 30 fps (#2)"),
                                                named("Capture device · 1920×1080 at 59.94 fps"),
                                                named("Caméra · USB 1.1 · 160×120 at 7.50 fps"),
                                                named("Card · USB 3.0 · 640×480 at 30 fps"),
                                                named("Card · USB 3.1 · 640×480 at 30 fps")));
    // The camera plugged as "e" gave the same mode twice, and it is listed once.
    EXPECT_EQ(monitor->devices().at(4).modes.size(), 1U);

    cameras.unplug("a");
    wait_until_listed(5);
}

TEST_F(VirtualCameraTest, EveryFormatArrivesAsMovingBarsInTheRightColours) {
    // An odd NV12 height is reported rounded up, 181 as 182, and the frames must have that height
    // too.
    const std::pair<const char*, Mode> cases[] = {
        {"384x180@60 nv12", {384, 180, 60, 1, PixelFormat::nv12}},
        {"330x181@60 nv12", {330, 182, 60, 1, PixelFormat::nv12}},
        {"330x180@60 yuy2", {330, 180, 60, 1, PixelFormat::yuy2}},
        {"330x180@60 mjpg", {330, 180, 60, 1, PixelFormat::mjpg}},
    };
    std::size_t plugged = 0;
    for (const auto& [line, mode] : cases) {
        SCOPED_TRACE(line);
        // Earlier cameras stay plugged in, so each case needs an id of its own.
        const std::string uri = cameras.plug(std::to_string(++plugged), std::string("mode=") + line);
        // Read before the source is opened, which makes it a lower bound for capture times on the
        // same steady clock.
        const std::int64_t before = steady_now_ns();
        start(uri);
        const auto first = recorder.seen().back();
        // Bars that differ from the first ones show that the picture moves, so a single frame
        // delivered again and again would not pass.
        ASSERT_TRUE(wait_until([&] { return recorder.seen().back().bars != first.bars; }));
        source->stop();

        EXPECT_EQ(source->mode(), mode);
        EXPECT_EQ(first.height, mode.height);
        EXPECT_GE(first.capture_ns, before);
        EXPECT_GT(recorder.seen().back().capture_ns, first.capture_ns);
    }
    // The bars run from top to bottom: a top row in other colours is a plane read from the wrong place.
    for (const auto& frame : recorder.seen()) {
        EXPECT_TRUE(frame.bars) << frame.width << "x" << frame.height;
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(frame.corner[i], frame.middle_left[i], 8) << i;
    }
}

TEST_F(VirtualCameraTest, RidesOutUnpluggingAndAChangeOfFormat) {
    start(cameras.plug("cam", "mode=320x180@60 mjpg"));

    cameras.unplug("cam");
    // Trouble and the listing are waited for separately below, as neither need change at the same
    // moment as the error.
    ASSERT_TRUE(wait_until([&] { return source->error() == "the capture device is unplugged"; }));
    wait_until_listed(0);
    EXPECT_TRUE(wait_until([&] { return source->trouble() == Trouble::unplugged; }));

    // Back with more to offer, it is opened as before.
    cameras.plug("cam", "mode=640x360@60 nv12\nmode=320x180@60 nv12\nmode=320x180@60 mjpg");
    ASSERT_TRUE(recorder.wait_for_more(2));
    EXPECT_FALSE(source->trouble());
    EXPECT_EQ(source->error(), "");
    EXPECT_EQ(source->mode(), (Mode{320, 180, 60, 1, PixelFormat::mjpg}));

    // Plugged over a camera that is still present, and without the mode used so far. The source
    // has to settle for what is offered now, and its mode must say so.
    cameras.plug("cam", "mode=160x90@60 yuy2");
    ASSERT_TRUE(wait_until([&] { return recorder.seen().back().width == 160; }));
    EXPECT_EQ(source->mode().format, PixelFormat::yuy2);
    EXPECT_TRUE(recorder.seen().back().bars);
}

TEST_F(VirtualCameraTest, AfterAPauseItDeliversNothingStale) {
    start(cameras.plug("cam", "mode=160x90@200 nv12"));
    source->stop();
    // At 200 frames a second a pause of 50 ms spans ten frames. One kept from the pause would
    // carry a time before `restarted`.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Taken after stop(), so this is the index of the first frame that follows the restart.
    const std::size_t earlier = recorder.seen().size();
    const std::int64_t restarted = steady_now_ns();
    source->start(recorder.callback());
    ASSERT_TRUE(recorder.wait_for_more(1));
    EXPECT_GE(recorder.seen()[earlier].capture_ns, restarted);
}

// As happens when the reader's owner has given up waiting for a callback.
TEST_F(VirtualCameraTest, ACallbackMayReleaseTheLastReferenceToItsReader) {
    // Holds up the answer to a read until the test hands over the reader, then drops that
    // reference while the reader is still calling. A future can be taken from the promise only
    // once, so this object can answer a single read, which is all that start_reading asks for.
    struct LastOwner final : platform::ComObject<IMFSourceReaderCallback> {
        HRESULT OnReadSample(HRESULT, DWORD, DWORD, LONGLONG, IMFSample*) override {
            reader.get_future().get().reset();
            return S_OK;
        }
        HRESULT OnFlush(DWORD) override { return S_OK; }
        HRESULT OnEvent(DWORD, IMFMediaEvent*) override { return S_OK; }
        void* find_interface(const IID&) override { return static_cast<IMFSourceReaderCallback*>(this); }

        std::promise<platform::ComPtr<IMFSourceReader>> reader;
    };
    cameras.plug("cam", "mode=160x90@60 nv12");
    std::string error;
    // Declared before the camera and the reader, so Media Foundation stays started until both have
    // been released.
    const auto runtime = capture::mf::acquire_runtime(error);
    const auto camera = capture::mf::open_media_source("virtual#cam", error);
    ASSERT_TRUE(camera) << error;

    const auto callback = platform::make_com<LastOwner>();
    platform::ComPtr<IMFSourceReader> reader;
    ASSERT_NO_FATAL_FAILURE(start_reading(*camera.get(), *callback.get(), reader));
    // The move leaves the test without a reference, and the callback's becomes the last. The
    // outcome is checked in TearDown, where the count of COM objects can't reach zero if the
    // reader isn't destroyed.
    callback->reader.set_value(std::move(reader));
}

TEST_F(VirtualCameraTest, ListingsKeepMediaFoundationRunning) {
    const int starts = platform::media_foundation_starts;
    for (const char* id : {"a", "b", "c"}) {
        cameras.plug(id, "mode=160x90@30 nv12");
        // Turns the id into the number plugged so far: "a" gives 1, "b" 2 and "c" 3.
        wait_until_listed(id[0] - 'a' + 1U);
    }
    // This counter adds up starts, unlike the count of startups in force that TearDown watches.
    // Stopping and starting again around each listing would raise it by more than one.
    EXPECT_LE(platform::media_foundation_starts - starts, 1);
}

// The shutdown that ends Media Foundation waits for a read still being answered, as Windows does.
TEST_F(VirtualCameraTest, TheLastShutdownWaitsForAnAnswerInProgress) {
    // Reports that the answer has begun, then holds it until released. It serves one read only,
    // since setting `entered` a second time would throw.
    struct Blocking final : platform::ComObject<IMFSourceReaderCallback> {
        HRESULT OnReadSample(HRESULT, DWORD, DWORD, LONGLONG, IMFSample*) override {
            entered.set_value();
            released.get_future().wait();
            return S_OK;
        }
        HRESULT OnFlush(DWORD) override { return S_OK; }
        HRESULT OnEvent(DWORD, IMFMediaEvent*) override { return S_OK; }
        void* find_interface(const IID&) override { return static_cast<IMFSourceReaderCallback*>(this); }

        std::promise<void> entered;
        std::promise<void> released;
    };
    // The devices hold a startup of their own. It has to be gone first, or the MFShutdown below
    // would not be the last and would have nothing to wait for.
    devices.reset();
    ASSERT_TRUE(wait_until([] { return platform::media_foundation_startups == 0; }));
    cameras.plug("cam", "mode=160x90@60 nv12");
    ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_LITE), S_OK);
    std::string error;
    auto camera = capture::mf::open_media_source("virtual#cam", error);
    ASSERT_TRUE(camera) << error;

    const auto callback = platform::make_com<Blocking>();
    platform::ComPtr<IMFSourceReader> reader;
    ASSERT_NO_FATAL_FAILURE(start_reading(*camera.get(), *callback.get(), reader));
    callback->entered.get_future().wait();

    auto shutdown = std::async(std::launch::async, [] { return MFShutdown(); });
    // An assertion that returned here would hang: the future from std::async waits in its
    // destructor for the shutdown, which waits for an answer that only `released` lets go.
    EXPECT_EQ(shutdown.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    callback->released.set_value();
    EXPECT_EQ(shutdown.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    reader.reset();
    camera.reset();
}

// The system's decoder gives full-range pictures whose height it rounds up once the first has come.
TEST_F(VirtualCameraTest, TheReaderDecodesMjpgAndAnnouncesTheDecodersHeightWithItsFirstPicture) {
    using capture::mf::ReadResult;
    cameras.plug("cam", "mode=320x180@60 mjpg");
    std::string error;
    const auto reader =
        capture::mf::open_mf_reader("virtual#cam", std::make_shared<capture::mf::Signal>(), error);
    ASSERT_TRUE(reader) << error;
    capture::mf::ReaderMode settled;
    ASSERT_TRUE(reader->set_mode({320, 180, 60, 1, PixelFormat::mjpg}, settled, error)) << error;
    // The mode keeps the format the camera sends, while output_format is what the reader hands out
    // after decoding.
    EXPECT_EQ(settled.output_format, PixelFormat::nv12);
    EXPECT_TRUE(settled.full_range);
    EXPECT_EQ(settled.rows, 180);

    ASSERT_TRUE(reader->start(error)) << error;
    capture::mf::SampleView sample;
    // The first read brings the change of type and no picture, so the mode has to be asked for
    // again before the sample is interpreted. 180 rows become 192, the next multiple of 16, while
    // the mode itself still says 180.
    ASSERT_EQ(reader->read(std::chrono::seconds(10), sample), ReadResult::output_type_changed);
    ASSERT_TRUE(reader->current_mode(settled, error)) << error;
    EXPECT_EQ(settled.mode, (Mode{320, 180, 60, 1, PixelFormat::mjpg}));
    EXPECT_EQ(settled.rows, 192);
    ASSERT_EQ(reader->read(std::chrono::seconds(10), sample), ReadResult::sample);
    ASSERT_TRUE(sample.data);
    // NV12 has half as many chroma rows as luma rows, so 192 rows are followed by 96, padding
    // included.
    EXPECT_EQ(sample.size, static_cast<std::uint64_t>(sample.stride) * (192 + 96));
    ASSERT_EQ(reader->read(std::chrono::seconds(10), sample), ReadResult::sample);
}

TEST_F(VirtualCameraTest, SaysWhyACameraDoesNotOpen) {
    const std::string odd = cameras.plug("odd", "mode=640x481@30 yuy2");
    const std::string denied = cameras.plug("private", "name=Private\naccess=denied\nmode=640x480@30 nv12");
    wait_until_listed(2);
    // Its modes can't be read while access is denied, so the label has neither size nor rate, yet
    // the camera is still listed.
    EXPECT_EQ(devices->monitor()->devices().at(1).name, "Private");
    // The scheme is enough to make a source, so one source can be opened with each URI in turn.
    // Ids are compared in lower case, which is why "Absent" is reported as "absent" and
    // VIRTUAL#ODD finds the odd camera.
    source = devices->make_source({"mf:"});
    const std::pair<std::string, std::string> cases[] = {
        {"mf:", "not a URI of the form mf:<stable-id>: mf:"},
        {"pattern:", "not a URI of the form mf:<stable-id>: pattern:"},
        {"mf:Absent", "the capture device isn't connected: absent"},
        {odd, "the capture device's size can't be converted to NV12: 640x481@30"},
        {"mf:VIRTUAL#ODD", "the capture device's size can't be converted to NV12: 640x481@30"},
        {denied,
         "can't open the capture device: E_ACCESSDENIED (camera access is off in Windows privacy "
         "settings?) (0x80070005)"},
    };
    for (const auto& [uri, error] : cases) {
        EXPECT_FALSE(source->open({uri}));
        EXPECT_EQ(source->error(), error);
    }
}

TEST_F(VirtualCameraTest, SaysWhyASourceGivesNoReaderOrModes) {
    cameras.plug("cam", "mode=160x90@30 nv12");
    std::string error;
    EXPECT_FALSE(capture::mf::make_reader(nullptr, std::make_shared<capture::mf::Signal>(), error));
    EXPECT_EQ(error, "no media source");

    const auto runtime = capture::mf::acquire_runtime(error);
    const auto camera = capture::mf::open_media_source("virtual#cam", error);
    ASSERT_TRUE(camera) << error;
    // The source object remains, but a media source that has been shut down answers its calls with
    // MF_E_SHUTDOWN.
    camera->Shutdown();
    EXPECT_FALSE(capture::mf::modes_of_source(*camera, error));
    EXPECT_EQ(error, "can't read the capture device's modes: MF_E_SHUTDOWN (0xC00D3E85)");
}

TEST_F(VirtualCameraTest, SwitchedOffThereAreNoDevicesButStillAPattern) {
    const std::string uri = cameras.plug("cam", "mode=160x90@30 nv12");
    // Destroys the devices made by the fixture before building these. An mf: URI still makes a
    // source, and its open() fails as if the camera were absent, although it is plugged in.
    devices.emplace(false, nullptr);
    EXPECT_THAT(devices->monitor()->devices(), ElementsAre());
    source = devices->make_source({uri});
    EXPECT_FALSE(source->open({uri}));
    EXPECT_EQ(source->error(), "the capture device isn't connected: virtual#cam");
    EXPECT_TRUE(devices->make_source({"pattern:"}));
    EXPECT_FALSE(devices->make_source({"MF:x"}));
    EXPECT_FALSE(devices->make_source({"rtsp://x"}));
}

}  // namespace
}  // namespace halvorune::media
