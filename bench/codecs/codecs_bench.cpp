// What our encoder and decoder add to libavcodec. Ours and the bare calls take turns on the same frames,
// each at the frame rate, so that both meet the same cold caches and the same neighbours.

#include <optional>
#include <stdexcept>
#include <thread>

#include "bench/report.h"
#include "media/capture/ffmpeg.h"
#include "media/capture/paced/test_pattern.h"
#include "media/codecs/decoder.h"
#include "media/codecs/encode/tuning.h"
#include "media/codecs/encoder.h"
#include "tests/support/wait.h"

namespace halvorune::bench {
namespace {

using namespace media;
using Steady = std::chrono::steady_clock;

constexpr int frames = 300;

// Each function handles one frame and gives its time in milliseconds.
template <typename Ours, typename Bare>
Rounds take_turns(const EncoderConfig& config, Ours ours, Bare bare) {
    const auto half_interval = std::chrono::nanoseconds(std::chrono::seconds(1)) / config.fps_num / 2;
    Rounds timings;
    auto due = Steady::now();
    for (int number = 0; number < frames; ++number) {
        std::this_thread::sleep_until(due += half_interval);
        const double our_time = ours(number);
        std::this_thread::sleep_until(due += half_interval);
        timings.add(our_time, bare(number));
    }
    return timings;
}

void check(int result) {
    if (result < 0) throw std::runtime_error(av_error_text(result));
}

CodecPtr open_bare_encoder(const EncoderConfig& config) {
    CodecPtr codec(allocated(avcodec_alloc_context3(avcodec_find_encoder_by_name("libx264"))));
    codec->width = config.width;
    codec->height = config.height;
    codec->pix_fmt = AV_PIX_FMT_NV12;
    codec->framerate = {config.fps_num, 1};
    codec->time_base = {1, config.fps_num};
    codec->gop_size = config.gop_frames();
    codec->max_b_frames = 0;
    codec->slices = 1;
    codec->bit_rate = codec->rc_max_rate = config.bitrate_bps;
    codec->rc_buffer_size = config.bitrate_bps / config.fps_num;
    candidates::Tuning::apply(*codec, candidates::x264_tuning().options);
    check(avcodec_open2(codec.get(), nullptr, nullptr));
    return codec;
}

// Lends FFmpeg the frame's memory, so that the reference copies nothing either.
FramePtr wrap(const VideoFrame& frame) {
    FramePtr wrapped(allocated(av_frame_alloc()));
    wrapped->format = AV_PIX_FMT_NV12;
    wrapped->width = frame.width;
    wrapped->height = frame.height;
    wrapped->pts = static_cast<std::int64_t>(frame.sequence);
    for (std::size_t i = 0; i < 2; ++i) {
        wrapped->data[i] = const_cast<std::uint8_t*>(frame.planes[i].data);
        wrapped->linesize[i] = frame.planes[i].stride;
    }
    wrapped->buf[0] = av_buffer_create(
        wrapped->data[0], frame.bytes, [](void*, std::uint8_t*) {}, nullptr, 0);
    return wrapped;
}

Rounds time_encoding(const EncoderConfig& config, std::vector<EncodedFrame>& stream) {
    const capture::PatternTemplate pattern(config.width, config.height);
    capture::FramePool pool(capture::nv12_layout(config.width, config.height), capture::default_pool_size);
    const auto draw = [&](int number) {
        auto buffer = pool.acquire();
        pattern.draw(*buffer, number);
        stamp_frame_number(*buffer, number);
        return make_video_frame(std::move(buffer), number, 0);
    };

    const auto encoder = make_encoder(config, nullptr);
    if (!encoder) throw std::runtime_error("no software encoder");
    encoder->set_sink([&](EncodedFrame frame) { stream.push_back(std::move(frame)); });
    const auto ours = [&](int number) {
        const VideoFrame frame = draw(number);
        const auto start = Steady::now();
        encoder->encode(frame, false);
        return milliseconds_since(start);
    };

    const CodecPtr codec = open_bare_encoder(config);
    const PacketPtr packet(allocated(av_packet_alloc()));
    const auto bare = [&](int number) {
        const VideoFrame frame = draw(number);
        const FramePtr wrapped = wrap(frame);
        const auto start = Steady::now();
        check(avcodec_send_frame(codec.get(), wrapped.get()));
        check(avcodec_receive_packet(codec.get(), packet.get()));
        return milliseconds_since(start);
    };
    return take_turns(config, ours, bare);
}

Rounds time_decoding(const EncoderConfig& config, const std::vector<EncodedFrame>& stream) {
    Steady::time_point submitted;
    test::Watched<std::optional<double>> elapsed;
    const auto decoder = make_decoder({.hardware = false});
    decoder->set_sink(
        [&](const std::shared_ptr<const Picture>&) { elapsed.set(milliseconds_since(submitted)); });
    const auto ours = [&](int number) {
        elapsed.set(std::nullopt);
        submitted = Steady::now();
        decoder->submit(stream[number]);
        if (!elapsed.wait([](const auto& time) { return time.has_value(); }, std::chrono::seconds(10)))
            throw std::runtime_error("no picture");
        return *elapsed.get();
    };

    const CodecPtr codec(allocated(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264))));
    codec->thread_count = 1;
    codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    codec->flags2 |= AV_CODEC_FLAG2_FAST;
    check(avcodec_open2(codec.get(), nullptr, nullptr));
    const FramePtr picture(allocated(av_frame_alloc()));
    const auto bare = [&](int number) {
        const PacketPtr packet(allocated(av_packet_alloc()));
        check(av_new_packet(packet.get(), static_cast<int>(stream[number].data.size())));
        std::ranges::copy(stream[number].data, packet->data);
        const auto start = Steady::now();
        check(avcodec_send_packet(codec.get(), packet.get()));
        check(avcodec_receive_frame(codec.get(), picture.get()));
        return milliseconds_since(start);
    };
    return take_turns(config, ours, bare);
}

bool compare(const std::string& what, const Rounds& timings, double allowance_ms) {
    const double bare = median(timings.reference);
    return report({.what = what + ", median per frame",
                   .ours = median(timings.ours),
                   .reference_name = "bare libavcodec",
                   .reference = bare,
                   .limit = 1.1 * bare + allowance_ms,
                   .ratios = timings.ratios()});
}

bool measure(int width, int height, int fps) {
    const EncoderConfig config{
        .width = width, .height = height, .fps_num = fps, .bitrate_bps = 8'000'000, .encoder = "h264_mf"};
    const std::string mode = std::to_string(height) + "p" + std::to_string(fps);
    std::vector<EncodedFrame> stream;
    const bool encoding = compare("encode " + mode, time_encoding(config, stream), 0);
    const bool decoding = compare("decode " + mode, time_decoding(config, stream), 0.3);
    return encoding && decoding;
}

}  // namespace
}  // namespace halvorune::bench

int main() {
    av_log_set_level(AV_LOG_ERROR);
    const bool hd = halvorune::bench::measure(1280, 720, 50);
    const bool full_hd = halvorune::bench::measure(1920, 1080, 60);
    return hd && full_hd ? 0 : 1;
}
