// Real H.264 of the test pattern, and a decoder whose output a test can look at.
#pragma once

#include <gmock/gmock.h>

#include <atomic>
#include <mutex>

#include "media/capture/paced/test_pattern.h"
#include "media/codecs/decode/ffmpeg_decoder.h"
#include "media/codecs/encode/candidates.h"
#include "tests/support/pattern_reader.h"
#include "tests/support/wait.h"

namespace halvorune::test {

using Clip = std::vector<media::EncodedFrame>;

// The width is no multiple of 64, nor the height of 16.
inline const media::EncoderConfig clip_config{
    .width = 330, .height = 180, .fps_num = 50, .bitrate_bps = 4'000'000};

// The number is drawn into the pixels and also given as the sequence, so a decoded picture can be
// checked against its own label. The stamp goes on after the pattern, which could otherwise cover
// it. The capture time is 1000 plus the number, 1003 for frame 3.
inline media::VideoFrame pattern_frame(std::uint64_t number, int width = clip_config.width,
                                       int height = clip_config.height) {
    auto buffer = std::make_shared<media::capture::Nv12Buffer>(media::capture::nv12_layout(width, height));
    media::capture::PatternTemplate(width, height).draw(*buffer, number);
    stamp_frame_number(*buffer, number);
    return make_video_frame(std::move(buffer), number, static_cast<std::int64_t>(1000 + number));
}

// A key frame every `gop` frames, in any of x264's formats and with any of its parameters.
inline Clip make_clip(int frames, int gop, AVPixelFormat format = AV_PIX_FMT_NV12,
                      const std::string& x264 = "") {
    const auto configure = [&](AVCodecContext& context, AVDictionary*&) {
        auto options = media::candidates::x264_tuning().options;
        // Added after the usual tuning, and the caller's parameters come after the thread count.
        options.push_back({"x264-params", "threads=1:" + x264});
        media::candidates::Tuning::apply(context, options);
    };
    std::string error;
    const auto encoder = media::ffmpeg::FfmpegEncoder::create(
        clip_config, {.name = "libx264", .pixel_format = format, .configure = configure}, error);

    Clip clip;
    encoder->set_sink([&](media::EncodedFrame frame) { clip.push_back(std::move(frame)); });
    // Nothing flushes the encoder afterwards, so the clip relies on encode() giving up its frame
    // before it returns. With a gop of 8, frames 0 and 8 are key frames.
    for (int number = 0; number < frames; ++number) encoder->encode(pattern_frame(number), number % gop == 0);
    return clip;
}

class WatchedDecoder {
public:
    using Pictures = std::vector<std::shared_ptr<const media::Picture>>;

    explicit WatchedDecoder(const media::DecoderConfig& config = {.hardware = false}) {
        const auto log = [this](const std::string& line) {
            const std::lock_guard lock(mutex_);
            log_.push_back(line);
        };
        // The queue holds more than the longest clip used with it, so it doesn't overflow. Ten
        // minutes between requests means that a test sees at most the first request of a lasting
        // loss.
        decoder = media::FfmpegDecoder::create(
            config, {.log = log, .queue_capacity = 100, .key_frame_interval_ms = 600'000});
        decoder->set_key_frame_request([this] { ++key_frame_requests; });
        decoder->set_sink([this](std::shared_ptr<const media::Picture> picture) {
            const std::lock_guard lock(mutex_);
            pictures_.push_back(std::move(picture));
        });
    }
    // The decoder is declared before the mutex and the lists, so it would be destroyed after them.
    // Resetting it here ends its callbacks while what they write to still exists.
    ~WatchedDecoder() { decoder.reset(); }

    void submit(std::span<const media::EncodedFrame> frames) const {
        for (const media::EncodedFrame& frame : frames) decoder->submit(frame);
    }

    // Every picture not yet taken, once the last of the frames has given one.
    Pictures decode(std::span<const media::EncodedFrame> frames) {
        submit(frames);
        // The frames must not be empty, and the last one must yield a picture, or this waits until
        // it gives up. The lock is released between checks so that the sink can add pictures.
        EXPECT_TRUE(wait_until([&] {
            const std::lock_guard lock(mutex_);
            return !pictures_.empty() && pictures_.back()->sequence == frames.back().sequence;
        }));
        return take();
    }

    Pictures take() {
        const std::lock_guard lock(mutex_);
        // Leaves the list empty, so a later decode() returns only newer pictures.
        return std::exchange(pictures_, {});
    }

    std::vector<std::string> log() {
        const std::lock_guard lock(mutex_);
        return log_;
    }

    std::unique_ptr<media::Decoder> decoder;
    std::atomic<int> key_frame_requests = 0;

private:
    std::mutex mutex_;
    Pictures pictures_;
    std::vector<std::string> log_;
};

// The pictures' numbers, having checked that each one shows its own frame of the pattern.
inline std::vector<std::uint64_t> intact_frames(const WatchedDecoder::Pictures& pictures) {
    std::vector<std::uint64_t> numbers;
    for (const auto& picture : pictures) {
        // The stamp comes from the pixels and the sequence travelled with the packet, so a picture
        // labelled with another frame's number is caught.
        EXPECT_EQ(read_frame_stamp(image_of(*picture)), picture->sequence);
        EXPECT_TRUE(shows_pattern(image_of(*picture))) << picture->sequence;
        numbers.push_back(picture->sequence);
    }
    return numbers;
}

}  // namespace halvorune::test
