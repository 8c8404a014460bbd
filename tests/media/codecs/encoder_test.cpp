/*
 * Drives real encoders with generated pictures and judges the packets by decoding them, measuring
 * their bits or looking at their NAL units. The EncoderTest fixture owns an encoder whose sink
 * appends to clip, and some tests swap it for a libx264 with a hook into its openings. The
 * EncoderChoice tests walk candidate tables and read the outcome from a ProbeReport. SetUp needs a
 * candidate that passes the probe on the machine, even for tests that go on to replace it.
 */
#include "media/codecs/encoder.h"

#include <random>

#include "media/capture/capture_source.h"
#include "tests/media/codecs/clip.h"
#include "tests/support/scratch_folder.h"

namespace halvorune::media {
namespace {

using namespace test;
using testing::ElementsAre;
using testing::Field;
using testing::StrEq;
using testing::ThrowsMessage;

class EncoderTest : public testing::Test {
protected:
    void SetUp() override { use(make_encoder(clip_config, &report)); }

    // A failed ASSERT_TRUE returns from this function alone, so whatever encoder was there before
    // stays in place.
    void use(std::unique_ptr<Encoder> other) {
        ASSERT_TRUE(other);
        encoder = std::move(other);
        encoder->set_sink([this](EncodedFrame frame) { clip.push_back(std::move(frame)); });
    }

    // libx264, with a hook into every opening.
    void use_x264(bool bitrate_can_change, const std::function<void(AVCodecContext&)>& on_open) {
        // on_open is captured by value because configure runs again at a reopening, after this
        // function has returned. The tuning is applied first, so the hook has the last word.
        const auto configure = [on_open](AVCodecContext& context, AVDictionary*&) {
            candidates::Tuning::apply(context, candidates::x264_tuning().options);
            on_open(context);
        };
        std::string error;
        use(ffmpeg::FfmpegEncoder::create(
            clip_config,
            {.name = "libx264", .configure = configure, .bitrate_can_change = bitrate_can_change}, error));
    }

    // Noise takes every bit that it is given.
    double bitrate_of_noise() {
        constexpr int frames = 25;
        // Leaves this round's packets alone in clip, for the sum below and for a caller that looks
        // at clip.front().
        clip.clear();
        for (int i = 0; i < frames; ++i) {
            const VideoFrame frame = pattern_frame(i);
            // The generator isn't reseeded, so the noise differs from frame to frame and
            // prediction from the previous one gains little.
            std::generate_n(const_cast<std::uint8_t*>(frame.planes[0].data), frame.bytes,
                            [&] { return 112 + random() % 32; });
            encoder->encode(frame, false);
        }
        double bits = 0;
        for (const EncodedFrame& frame : clip) bits += 8.0 * static_cast<double>(frame.data.size());
        // With 100,000 bytes in the 25 frames and an fps_num of 50, this gives 800,000 * 50 / 25 =
        // 1,600,000 bit/s.
        return bits * clip_config.fps_num / frames;
    }

    ProbeReport report;
    std::unique_ptr<Encoder> encoder;
    Clip clip;
    std::minstd_rand random;
};

TEST_F(EncoderTest, ALivePatternComesBackThroughTheDecoder) {
    EXPECT_EQ(report.chosen, report.attempts.back().encoder);
    EXPECT_GT(report.attempts.back().first_packet_ms, 0);

    const SourceSpec spec{"pattern:330x180@50"};
    const auto source = make_source(spec);
    ASSERT_TRUE(source->open(spec));
    source->start([&](const VideoFrame& frame) { encoder->encode(frame, false); });
    ASSERT_TRUE(wait_until([&] { return source->counters().delivered >= 10; }));
    // The callback encodes into clip, so the source is stopped before clip is read.
    source->stop();

    const auto pictures = WatchedDecoder().decode(clip);
    ASSERT_EQ(pictures.size(), clip.size());
    for (std::size_t i = 0; i < clip.size(); ++i) {
        const Image image = image_of(*pictures[i]);
        EXPECT_EQ(read_frame_stamp(image), clip[i].sequence);
        EXPECT_EQ(pictures[i]->capture_ns, static_cast<std::uint64_t>(clip[i].capture_ns));
        // A frame that was late carries the bars of the slot after the frame before it.
        if (i > 0) {
            EXPECT_LE(bar_error(image, clip[i - 1].sequence + 1), 4);
        }
    }
}

TEST_F(EncoderTest, KeyFramesComeFirstWhenForcedAndEveryGopAndFfprobeReadsThem) {
    for (int i = 0; i < 110; ++i) encoder->encode(pattern_frame(i), i == 5);

    std::vector<std::uint64_t> keys;
    std::string stream;
    for (const EncodedFrame& frame : clip) {
        stream.append(frame.data.begin(), frame.data.end());
        EXPECT_EQ(padding_bytes(frame.data), 0U);
        if (!frame.key) continue;
        keys.push_back(frame.sequence);
        // A decoder can join the stream at a key frame only if both parameter sets come with it.
        EXPECT_THAT(nal_types(frame.data), testing::IsSupersetOf({NalType::sps, NalType::pps}));
    }
    // The GOP is counted from the latest key frame: the one forced at 5 puts the next at 5 + 100 =
    // 105, and frame 100 is an ordinary one.
    EXPECT_THAT(keys, ElementsAre(0, 5, 105));

    const ScratchFolder folder;
    // grep -x wants the whole line to match, and a pipeline returns the status of its last
    // command, so 0 vouches for codec, size, no B-frames and 110 decoded frames together. 330 and
    // 180 aren't multiples of 16, so the exact size also depends on the cropping in the SPS.
    const std::string command =
        "ffprobe -v error -count_frames -of csv=p=0 -show_entries "
        "stream=codec_name,width,height,has_b_frames,nb_read_frames " +
        folder.write("a.h264", stream) + " | grep -x h264,330,180,0,110";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(EncoderTest, ANewBitRateTakesEffectByReopeningOrInPlace) {
    for (const bool in_place : {false, true}) {
        use_x264(in_place, [](AVCodecContext&) {});
        const double before = bitrate_of_noise();
        EXPECT_THAT(before, testing::AllOf(testing::Gt(2'000'000), testing::Lt(4'400'000)));

        // Both changes come before the next frame and the later one counts, so the noise must fit
        // 1 Mbit/s. The refused 0 leaves that rate in force.
        encoder->set_bitrate(9'000'000);
        encoder->set_bitrate(1'000'000);
        EXPECT_THROW(encoder->set_bitrate(0), std::invalid_argument);
        EXPECT_THAT(bitrate_of_noise(), testing::AllOf(testing::Gt(400'000), testing::Lt(1'200'000)));
        // A reopened encoder starts with a key frame, whereas one changed in place carries on with
        // an ordinary frame.
        EXPECT_EQ(clip.front().key, !in_place);
    }
}

TEST_F(EncoderTest, ARateThatWontOpenIsTriedOnce) {
    int openings = 0;
    // The opening inside use_x264 succeeds; from the second on, the palette format makes libx264
    // refuse. A count of 2 after three frames shows that the failure is remembered, and the three
    // packets come from the encoder that was already open.
    use_x264(false, [&](AVCodecContext& context) {
        if (++openings > 1) context.pix_fmt = AV_PIX_FMT_PAL8;
    });
    encoder->set_bitrate(1'000'000);
    for (int i = 0; i < 3; ++i) encoder->encode(pattern_frame(i), false);
    EXPECT_EQ(openings, 2);
    EXPECT_EQ(clip.size(), 3U);
}

TEST_F(EncoderTest, AFailedSendReopensOnceAndSendsAKeyFrame) {
    AVCodecContext* current = nullptr;
    bool refuse = false;
    use_x264(false, [&](AVCodecContext& context) {
        // Taken anew at each opening, since a reopened encoder may have another context.
        current = &context;
        // The parameter sets now come in the extradata only.
        context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (refuse) context.pix_fmt = AV_PIX_FMT_PAL8;
    });
    encoder->encode(pattern_frame(0), false);
    // A null frame starts draining, after which FFmpeg answers further frames with AVERROR_EOF.
    // That makes the next send fail.
    avcodec_send_frame(current, nullptr);
    encoder->encode(pattern_frame(1), false);
    // The decoder doesn't get frame 0. Frame 1 decodes by itself only if it is a key frame and the
    // parameter sets were put back into its packet.
    EXPECT_THAT(intact_frames(WatchedDecoder().decode(std::span(clip).subspan(1))), ElementsAre(1));

    // Now the reopening fails too, and the message has to carry both causes: End of file from the
    // send, Invalid argument from the opening.
    refuse = true;
    avcodec_send_frame(current, nullptr);
    EXPECT_THAT(
        [&] { encoder->encode(pattern_frame(2), false); },
        ThrowsMessage<std::runtime_error>(
            StrEq("encode: libx264 failed (End of file) and won't reopen: couldn't open: Invalid argument")));
}

TEST_F(EncoderTest, RefusesBadFramesAndScalesOthers) {
    const auto refuses = [&](const VideoFrame& frame, const char* text) {
        EXPECT_THAT([&] { encoder->encode(frame, false); },
                    ThrowsMessage<std::invalid_argument>(StrEq(text)));
    };
    // The NV12 pattern has two planes; labelled as I420 it lacks the third.
    VideoFrame two_planes = pattern_frame(0);
    two_planes.format = PixelFormat::i420;
    // This frame has no size either, so the text shows that the format is checked first.
    refuses({.format = PixelFormat::mjpg}, "encode: mjpeg frames must be decoded before they're encoded");
    refuses({}, "encode: the frame has no size");
    refuses(two_planes, "encode: the frame is missing a plane");

    std::vector<std::uint8_t> red;
    // Blue 0, green 0, red 191 and opaque, in rows of 64 * 4 = 256 bytes.
    for (int i = 0; i < 64 * 64; ++i) red.insert(red.end(), {0, 0, 191, 255});
    encoder->encode(
        {.width = 64, .height = 64, .format = PixelFormat::bgra, .planes = {Plane{red.data(), 256}}}, false);
    // The point (300, 170) lies outside the 64x64 source, so it is red only if the picture was
    // scaled up.
    const Colour seen = image_of(*WatchedDecoder().decode(clip).at(0)).at(300, 170);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen[i], ycbcr_bars[5][i], 3);
}

TEST(EncoderInput, SharesAnOwnedFrameAndCopiesAnother) {
    ffmpeg::EncoderInput input({clip_config.width, clip_config.height, AV_PIX_FMT_NV12});
    VideoFrame frame = pattern_frame(0);
    FramePtr shared = input.convert(frame);
    EXPECT_EQ(shared->data[1], frame.planes[1].data);
    EXPECT_EQ(frame.owner.use_count(), 2);
    shared.reset();
    EXPECT_EQ(frame.owner.use_count(), 1);

    // The local owner keeps the pixels valid, but the frame no longer says who holds them, so the
    // converter can't prolong their life and has to copy.
    const auto owner = std::exchange(frame.owner, nullptr);
    const FramePtr copy = input.convert(frame);
    EXPECT_NE(copy->data[0], frame.planes[0].data);
    EXPECT_EQ(copy->data[0][20 * copy->linesize[0]], ycbcr_bars[0][0]);
}

TEST(EncoderChoice, RefusesWhatItDoesNotOffer) {
    ProbeReport report;
    EncoderConfig config = clip_config;
    config.encoder = "libx264";
    // A known encoder that isn't offered gives null and a reason in the report; an unknown name,
    // as below, throws.
    EXPECT_FALSE(make_encoder(config, &report));
    EXPECT_THAT(report.attempts,
                ElementsAre(Field(&Attempt::reason, "not in this build (GPL: dev builds only, ADR 0001)")));

    EXPECT_THAT([&] { choose_encoder(config, {.encoders = {"x264"}}, &report); },
                ThrowsMessage<std::invalid_argument>(StrEq("encode: no encoder called 'x264'")));
    // An odd width doesn't halve for 4:2:0 chroma. It is refused before a candidate is tried, so
    // the report still has its one attempt.
    config.width = 331;
    EXPECT_THROW(make_encoder(config, &report), std::invalid_argument);
    EXPECT_EQ(report.attempts.size(), 1U);
}

// A known name limits the walk to that candidate; anything else names a device and walks the whole table.
TEST(EncoderChoice, TriesTheCandidatesInTableOrder) {
    const std::vector<std::string> table = candidate_names();
    ASSERT_THAT(table, ElementsAre("h264_nvenc", "h264_amf", "h264_qsv", "h264_mf"));
    // Names are matched with case, as the last check of this test shows, so H264_NVENC is taken
    // for a device.
    for (const char* encoder : {"", "H264_NVENC"}) {
        SCOPED_TRACE(encoder);
        EncoderConfig config = clip_config;
        config.encoder = encoder;
        ProbeReport report;
        ASSERT_TRUE(make_encoder(config, &report));
        ASSERT_FALSE(report.attempts.empty());
        // The walk ends at the first success: of three attempts, the first two would have ok false
        // and the third true.
        for (std::size_t i = 0; i < report.attempts.size(); ++i) {
            EXPECT_EQ(report.attempts[i].encoder, table.at(i));
            EXPECT_EQ(report.attempts[i].ok, i + 1 == report.attempts.size());
        }
        EXPECT_EQ(report.chosen, report.attempts.back().encoder);
        EXPECT_GT(report.attempts.back().first_packet_ms, 0);
    }

    ProbeReport report;
    EncoderConfig config = clip_config;
    config.encoder = "h264_mf";
    EXPECT_TRUE(make_encoder(config, &report));
    EXPECT_THAT(report.attempts, ElementsAre(Field(&Attempt::encoder, "h264_mf")));
    EXPECT_EQ(find_candidate("h264_mf"), &encoder_candidates()[3]);
    EXPECT_EQ(find_candidate("H264_MF"), nullptr);
}

TEST(EncoderChoice, WalksTheTableUntilOnePassesTheProbe) {
    // Each "device" spoils libx264 in a way of its own.
    const auto open = [](const EncoderConfig& config, const std::string& device,
                         const ProbeOptions& /*probe*/, std::string& error) {
        candidates::Tuning tuning = candidates::x264_tuning();
        // The third member makes the option a required one. libx264 doesn't know it, which stops
        // the device "old" and is passed over for the others.
        tuning.options.push_back({"newer", "1", device == "old"});
        // B-frames and a lookahead of 20 frames hold packets back, so the probe gets too few for
        // its 11 frames.
        if (device == "slow")
            tuning.options.push_back({"x264-params", "threads=1:bframes=2:rc-lookahead=20"});
        if (device == "slow") tuning.options.push_back({"tune", "film"});
        // As an encoder that is not in a low-latency mode: its first packet comes some frames late.
        if (device == "lagging")
            tuning.options.push_back({"x264-params", "threads=1:sync-lookahead=0:rc-lookahead=4:mbtree=1"});
        auto encoder =
            candidates::open_tuned(config, device == "absent" ? "h264_none" : "libx264", tuning, error);
        // Spends the opening IDR before the probe starts, so the probe's first packet is an
        // ordinary frame.
        if (device == "used") encoder->encode(pattern_frame(0), false);
        return encoder;
    };
    // An empty device list still leaves one attempt in the report. The sixth attempt, "lagging",
    // passes although it starts late, so neither "spare" nor h264_mf is reached.
    const Candidate table[] = {
        {"h264_nvenc", [] { return std::vector<std::string>(); }, open},
        {"h264_amf",
         [] { return std::vector<std::string>{"absent", "old", "slow", "used", "lagging", "spare"}; }, open},
        {"h264_mf", nullptr, open},
    };
    ProbeReport report;
    ASSERT_TRUE(choose_among(table, clip_config, {}, &report));
    EXPECT_EQ(report.chosen, "h264_amf");
    EXPECT_THAT(report.attempts,
                ElementsAre(Field(&Attempt::reason, "no device to run on"),
                            Field(&Attempt::reason, "not in this FFmpeg build"),
                            Field(&Attempt::reason, "libx264 won't take newer=1: Option not found"),
                            Field(&Attempt::reason, testing::EndsWith(" packets for 11 frames")),
                            Field(&Attempt::reason, "the first packet isn't an IDR"),
                            AllOf(Field(&Attempt::device, "lagging"), Field(&Attempt::ok, true))));
}

// No such hardware is needed to learn whether FFmpeg knows the options.
TEST(EncoderTuning, FfmpegTakesTheOptionsOfTheHardwareEncodersThatItHas) {
    const std::pair<const char*, candidates::Tuning> tunings[] = {
        {"h264_nvenc", candidates::nvenc_tuning()},
        {"h264_amf", candidates::amf_tuning(clip_config)},
        {"h264_qsv", candidates::qsv_tuning(true)},
        {"h264_mf", candidates::mf_tuning()},
    };
    for (const auto& [name, tuning] : tunings) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (!codec) continue;
        // The context is allocated but not opened, and the temporary CodecPtr frees it at the end
        // of the statement.
        EXPECT_NO_THROW(candidates::Tuning::apply(*CodecPtr(avcodec_alloc_context3(codec)), tuning.options));
    }
}

}  // namespace
}  // namespace halvorune::media
