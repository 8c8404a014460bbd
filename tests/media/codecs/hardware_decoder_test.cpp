/*
 * Runs the D3D11VA decoding path on a MemoryDevice, whose textures can be read as plain memory.
 * The tests send clips through a WatchedDecoder and check the intact pictures, the name of the
 * decoder in use and its log. Passing pictures through mapped() or leaving it out also tells
 * whether a test expects texture slices or CPU copies.
 */
#include "platform/linux/memory_device.h"
#include "tests/media/codecs/clip.h"

namespace halvorune::media {
namespace {

using namespace test;
using platform::MemoryDevice;
using testing::ElementsAre;
using testing::ElementsAreArray;
using Fault = MemoryDevice::Fault;

class HardwareDecoderTest : public testing::Test {
protected:
    void TearDown() override {
        // The default adapter is static and would carry over into the next test. The count of COM
        // objects can reach 0 only after the fixture's own reference is gone; decoders and
        // pictures are locals of the tests and have been destroyed by now.
        MemoryDevice::default_adapter = nullptr;
        device.reset();
        EXPECT_EQ(platform::live_com_objects, 0);
    }

    DecoderConfig on_device() const { return {.device = device.get()}; }

    // The same pictures, with each texture slice seen as planes.
    static WatchedDecoder::Pictures mapped(WatchedDecoder::Pictures pictures) {
        for (auto& picture : pictures) {
            // std::get throws if the picture isn't a texture slice, so an unexpected change to CPU
            // copies fails here.
            const auto [texture, slice] = std::get<TextureSlice>(picture->storage);
            auto& memory = static_cast<platform::MemoryTexture&>(*texture);
            Picture planes = *picture;
            planes.storage = CpuPlanes{
                PixelFormat::nv12,
                {Plane{memory.luma(slice), memory.width()}, Plane{memory.chroma(slice), memory.width()}}};
            picture = std::make_shared<Picture>(planes);
        }
        return pictures;
    }

    platform::ComPtr<MemoryDevice> device = platform::make_com<MemoryDevice>();
    // Key frames are 0 and 8, so a break in the first group is mended at frame 8.
    const Clip frames = make_clip(12, 8);
    const std::span<const EncodedFrame> clip = frames;
};

TEST_F(HardwareDecoderTest, LendsAtMostFourSlicesWhichOutliveTheDecoder) {
    WatchedDecoder watched(on_device());
    // The gap before frame 7 makes a request, which tells that the frames before it are through.
    watched.submit(clip.first(6));
    watched.submit(clip.subspan(7, 1));
    ASSERT_TRUE(wait_until([&] { return watched.key_frame_requests == 1; }));
    // Six frames went in, but four pictures that nobody has taken use up the slices that may be
    // lent, so 4 and 5 don't arrive. The slices come back when this statement's temporaries are
    // destroyed.
    EXPECT_THAT(intact_frames(mapped(watched.take())), ElementsAre(0, 1, 2, 3));

    const auto later = watched.decode(clip.subspan(8));
    EXPECT_EQ(watched.decoder->name(), "d3d11va");
    watched.decoder.reset();
    // The decoder is gone by now, yet the textures must still be readable through the pictures.
    EXPECT_THAT(intact_frames(mapped(later)), ElementsAre(8, 9, 10, 11));
    EXPECT_THAT(watched.log(), ElementsAre());
    // The six frames before the gap and the four from frame 8 make ten; frame 7 isn't among them.
    EXPECT_EQ(device->times_locked(), 10);
}

TEST_F(HardwareDecoderTest, HandsOverCopiesOnceAsked) {
    WatchedDecoder watched(on_device());
    EXPECT_THAT(intact_frames(mapped(watched.decode(clip.first(1)))), ElementsAre(0));
    watched.decoder->hand_over_cpu_copies();
    // These are CPU planes already, hence no mapped(). 12 - 1 = 11 pictures mean that the change
    // costs none.
    EXPECT_EQ(intact_frames(watched.decode(clip.subspan(1))).size(), 11U);
    EXPECT_EQ(watched.decoder->name(), "d3d11va");
    EXPECT_THAT(watched.log(), ElementsAre("handing over CPU copies of the D3D11VA pictures, as asked"));
}

TEST_F(HardwareDecoderTest, CopiesFromTheDefaultAdapterWhenThePresenterHasNoDevice) {
    MemoryDevice::default_adapter = device.get();
    WatchedDecoder watched(DecoderConfig{});
    EXPECT_EQ(intact_frames(watched.decode(clip)).size(), 12U);
    EXPECT_EQ(watched.decoder->name(), "d3d11va");
    EXPECT_THAT(watched.log(),
                ElementsAre("no D3D11 device from the presenter: decoding on the default adapter, "
                            "handing over CPU copies"));
}

TEST_F(HardwareDecoderTest, CopiesFullRangeVideoIntoLimitedRange) {
    WatchedDecoder watched(on_device());
    const auto pictures = watched.decode(make_clip(2, 2, AV_PIX_FMT_NV12, "fullrange=on"));
    // A full-range luma of 168 becomes 16 + 168 * 219 / 255, about 160, in limited range. Left
    // unconverted, it would miss the tolerance of 2.
    const Colour yellow = read_bars(image_of(*pictures.at(1)), 1)[1];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(yellow[i], (Colour{160, 55, 135}[i]), 2);
    EXPECT_THAT(watched.log(),
                ElementsAre("full-range video: handing over CPU copies converted to limited range"));
}

TEST_F(HardwareDecoderTest, GoesOnInSoftwareWithAStreamThatTheHardwareCannotDecode) {
    WatchedDecoder watched(on_device());
    // Both frames arrive, so the change to software must decode the first one again rather than
    // drop it.
    EXPECT_THAT(intact_frames(watched.decode(make_clip(2, 2, AV_PIX_FMT_YUV422P))), ElementsAre(0, 1));
    EXPECT_EQ(watched.decoder->name(), "software");
    EXPECT_EQ(watched.log().at(0),
              "D3D11VA can't decode this stream (H.264 High 4:2:2); decoding in software");
}

TEST_F(HardwareDecoderTest, BadDataIsNoReasonToLeaveTheHardware) {
    Clip spoiled = frames;
    // Frames 1 to 7 depend on the spoiled one, so pictures resume with the key frame 8, still as
    // texture slices.
    spoiled[0].data.assign(50, 0xAB);
    WatchedDecoder watched(on_device());
    EXPECT_THAT(intact_frames(mapped(watched.decode(spoiled))), ElementsAre(8, 9, 10, 11));
}

TEST_F(HardwareDecoderTest, StepsDownAtEachFault) {
    struct Case {
        Fault fault;
        std::string name;
        std::size_t pictures;  // A step in mid-stream waits for the key frame.
        std::vector<std::string> log;
    };
    const std::string in_software = "; decoding in software";
    const std::string external = "Generic error in an external library";
    const Case cases[] = {
        {Fault::no_multithread,
         "software",
         12,
         {"D3D11VA: the D3D11 device has no ID3D10Multithread" + in_software}},
        {Fault::no_video_support,
         "software",
         12,
         {"D3D11VA can't run on this D3D11 device (Function not implemented)" + in_software}},
        {Fault::decoder_refused,
         "software",
         12,
         {"avcodec_open2: " + external, "D3D11VA decoder didn't open" + in_software}},
        {Fault::decode_fails, "software", 4, {"D3D11VA decode failed (" + external + ")" + in_software}},
        {Fault::foreign_texture_format,
         "d3d11va",
         12,
         {"the D3D11VA texture isn't an NV12 slice (DXGI format 104); handing over CPU copies instead"}},
        {Fault::transfer_fails,
         "software",
         4,
         {"handing over CPU copies of the D3D11VA pictures, as asked",
          "av_hwframe_transfer_data: Input/output error",
          "D3D11VA pictures can't be handed over or copied" + in_software}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.log.back());
        device->set_fault(each.fault);
        WatchedDecoder watched(on_device());
        // Transfers take place when copies are made, so this fault shows only if copies are asked
        // for.
        if (each.fault == Fault::transfer_fails) watched.decoder->hand_over_cpu_copies();
        EXPECT_EQ(intact_frames(watched.decode(clip)).size(), each.pictures);
        EXPECT_EQ(watched.decoder->name(), each.name);
        // A step in mid-stream loses frames 0 to 7, which leaves 12 - 8 = 4 pictures and takes one
        // request. The other steps lose nothing and ask for nothing.
        EXPECT_EQ(watched.key_frame_requests, each.pictures < clip.size() ? 1 : 0);
        EXPECT_THAT(watched.log(), ElementsAreArray(each.log));
    }
}

}  // namespace
}  // namespace halvorune::media
