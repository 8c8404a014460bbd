/*
 * Runs real encoded clips through the decoder, spoils some of them, and compares the numbers
 * stamped in the pictures with those that should survive. After a loss nothing is shown until the
 * next key frame, and one request for such a frame is expected. The last three tests take the
 * parts alone: PictureMaker for who owns the planes, PacketQueue for what is kept on overflow, and
 * KeyFrameGate for which access units may pass.
 */
#include "media/codecs/decoder.h"

#include "tests/media/codecs/clip.h"

namespace halvorune::media {
namespace {

using namespace test;
using testing::ElementsAre;
using testing::EndsWith;

TEST(Decoder, FallsBackToSoftwareAndItsPicturesOutliveIt) {
    WatchedDecoder watched({.hardware = true});
    EXPECT_EQ(watched.decoder->name(), "software");
    const auto pictures = watched.decode(make_clip(4, 4));
    watched.decoder.reset();

    EXPECT_THAT(intact_frames(pictures), ElementsAre(0, 1, 2, 3));
    EXPECT_EQ(pictures[3]->capture_ns, 1003U);
    // Why there is no device depends on the system.
    EXPECT_THAT(watched.log(), ElementsAre(EndsWith("; decoding in software")));
    EXPECT_EQ(watched.key_frame_requests, 0);
}

// Key frames are 0 and 8. Spoiling frame 3 also rules out 4 to 7, which build on it, and 8 starts
// afresh.
TEST(Decoder, ShowsNothingDamagedAndAsksForAKeyFrame) {
    const std::pair<const char*, std::function<void(Clip&)>> mishaps[] = {
        {"lost", [](Clip& clip) { clip.erase(clip.begin() + 3); }},
        {"cut short", [](Clip& clip) { clip[3].data.resize(clip[3].data.size() / 2); }},
        {"not H.264", [](Clip& clip) { clip[3].data.assign(50, 0xAB); }},
    };
    for (const auto& [name, spoil] : mishaps) {
        SCOPED_TRACE(name);
        Clip clip = make_clip(10, 8);
        spoil(clip);
        WatchedDecoder watched;
        EXPECT_THAT(intact_frames(watched.decode(clip)), ElementsAre(0, 1, 2, 8, 9));
        EXPECT_EQ(watched.key_frame_requests, 1);
    }
}

// With frame_num counting modulo 16, the numbers alone don't show these losses. After frame 2,
// losing 15 brings frame 18, whose frame_num is 2 again; losing 16 brings frame 19, whose
// frame_num is 3, just what was expected. Hence the follows_loss flag, set on the first frame
// after the gap.
TEST(Decoder, TakesTheTransportsWordForALossThatFrameNumHides) {
    for (const int lost : {15, 16}) {
        Clip clip = make_clip(24, 22);
        clip.erase(clip.begin() + 3, clip.begin() + 3 + lost)->follows_loss = true;
        WatchedDecoder watched;
        const auto pictures = watched.decode(clip);
        EXPECT_EQ(pictures.size(), 5U) << lost;
        EXPECT_THAT(intact_frames(pictures), ElementsAre(0, 1, 2, 22, 23)) << lost;
        EXPECT_EQ(watched.key_frame_requests, 1) << lost;
    }
}

TEST(Decoder, JoinsAStreamAtItsNextKeyFrameAndFollowsTheWrapOfFrameNum) {
    const Clip clip = make_clip(45, 25);
    WatchedDecoder watched;
    // Starts at frame 20, so 20 to 24 have no key frame to build on and 25 is the first shown. The
    // 20 frames from 25 to 44 run past a frame_num of 15, and the wrap to 0 must not pass for a
    // loss.
    const auto shown = intact_frames(watched.decode(std::span(clip).subspan(20)));
    EXPECT_EQ(shown.front(), 25U);
    EXPECT_EQ(shown.size(), 20U);
    EXPECT_EQ(watched.key_frame_requests, 1);
}

TEST(Decoder, ConvertsOtherLayoutsToI420) {
    WatchedDecoder watched;
    EXPECT_THAT(intact_frames(watched.decode(make_clip(2, 2, AV_PIX_FMT_YUV422P))), ElementsAre(0, 1));
    EXPECT_THAT(watched.log(), ElementsAre("converting yuv422p pictures to I420"));
}

TEST(Decoder, BringsFullRangeToLimited) {
    for (const AVPixelFormat format : {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV444P}) {
        WatchedDecoder watched;
        const auto pictures = watched.decode(make_clip(2, 2, format, "fullrange=on"));
        // The pattern's yellow, 168 44 136, when read as full range.
        const Colour yellow = read_bars(image_of(*pictures.at(1)), 1)[1];
        // Luma goes from 168 to 16 + 168 x 219 / 255, about 160, and the last chroma value from
        // 136 to 128 + 8 x 224 / 255, about 135. The margin of 2 covers rounding and coding loss.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(yellow[i], (Colour{160, 55, 135}[i]), 2);
        EXPECT_THAT(watched.log(),
                    testing::Contains("full-range video: converting pictures to limited range").Times(1));
    }
}

TEST(PictureMaker, HandsOverTheDecodersOwnPlanesForAsLongAsThePictureLives) {
    DecoderLog log([](const std::string& line) { ADD_FAILURE() << line; });
    const FramePtr decoded = allocate_picture(AV_PIX_FMT_YUV420P, 330, 180);
    const FramePtr reference(av_frame_clone(decoded.get()));
    Picture picture;
    ASSERT_EQ(PictureMaker(log, 1).fill(picture, *decoded, nullptr), PictureMaker::Outcome::ready);
    av_frame_unref(decoded.get());

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::get<CpuPlanes>(picture.storage).planes[i].data, reference->data[i]);
    // One reference is the clone's and the other the picture's, as the decoder's own was dropped
    // above. Equal addresses show that no plane was copied.
    EXPECT_EQ(av_buffer_get_ref_count(reference->buf[0]), 2);
    picture = {};
    EXPECT_EQ(av_buffer_get_ref_count(reference->buf[0]), 1);
}

// The fifth push overflows the queue. In "K.K.." everything before the newest key frame goes,
// leaving 2, 3 and 4. In "K...." that key frame is already the oldest entry, so keeping from it
// would free no room and nothing is kept. In ".K..K" the arriving key frame replaces all the
// others.
TEST(PacketQueue, WhenFullKeepsOnlyWhatAKeyFrameMakesDecodable) {
    // Five pushes, K for a key frame, into a queue of four.
    const std::pair<std::string, std::vector<std::uint64_t>> cases[] = {
        {".....", {}}, {"K....", {}}, {"K.K..", {2, 3, 4}}, {".K.K.", {3, 4}}, {".K..K", {4}},
    };
    for (const auto& [pushes, kept] : cases) {
        PacketQueue queue(4, {});
        for (std::uint64_t i = 0; i < pushes.size(); ++i) {
            queue.push({.data = std::vector<std::uint8_t>(300'000 * i + 1, 7),
                        .key = pushes[i] == 'K',
                        .sequence = i});
        }
        auto popped = queue.pop();
        EXPECT_TRUE(popped->overflowed) << pushes;
        // The overflow is reported even when no packet is left to go with it; in that case the
        // loop below must not run.
        if (!popped->packet) popped.reset();

        // Marks the end, so the loop stops without calling pop() on an empty queue.
        queue.push({.data = {1}, .sequence = 99});
        std::vector<std::uint64_t> left;
        for (; popped && popped->packet->sequence != 99; popped = queue.pop())
            left.push_back(popped->packet->sequence);
        EXPECT_EQ(left, kept) << pushes;

        // Something is waiting when the queue closes, and pop() must still return nothing.
        queue.push({.data = {1}});
        queue.close();
        EXPECT_FALSE(queue.pop());
    }
}

TEST(KeyFrameGate, FollowsReferencePicturesAndSpacesItsRequests) {
    using enum KeyFrameGate::Admission;
    const auto slice = [](std::uint32_t frame_num, bool reference = true, bool gaps_allowed = false) {
        return AccessUnitInfo{false, true, reference, frame_num, 16, gaps_allowed};
    };
    KeyFrameGate gate(std::chrono::seconds(1));
    EXPECT_EQ(gate.admit(slice(14), false), dropped);
    EXPECT_EQ(gate.admit(slice(14), true), resumed);
    EXPECT_EQ(gate.admit(slice(15, false), false), admitted);
    EXPECT_EQ(gate.admit({}, false), admitted);
    EXPECT_FALSE(gate.request_due(0));
    // The picture numbered 15 was no reference, so the next one should have 15 as well. A 0 means
    // that a reference picture is missing.
    EXPECT_EQ(gate.admit(slice(0), false), dropped);

    std::vector<int> asked_at_ms;
    for (int ms = 0; ms < 3000; ms += 300) {
        if (gate.request_due(ms * std::int64_t{1'000'000})) asked_at_ms.push_back(ms);
    }
    // Polled every 300 ms with a second between requests: after 0 the first poll late enough is
    // 1200, and after that 2400.
    EXPECT_THAT(asked_at_ms, ElementsAre(0, 1200, 2400));

    EXPECT_EQ(gate.admit({.idr = true, .has_slice = true, .max_frame_num = 16}, false), resumed);
    // A jump from 0 to 9 passes because this stream allows gaps in frame_num.
    EXPECT_EQ(gate.admit(slice(9, true, true), false), admitted);
    gate.lose_sync();
    // Only 100 ms after the request at 2400 ms, yet due: resuming in between has ended the earlier
    // wait.
    EXPECT_TRUE(gate.request_due(2'500'000'000));
}

}  // namespace
}  // namespace halvorune::media
