// Drives one named H.264 encoder of libavcodec. Threads and failures are as for `Encoder`.
//
// The codec context is replaced, and the stream goes on with a key frame, in two cases: a new bit rate that
// the encoder can't take while open, and a frame that it failed on.
#pragma once

#include <atomic>
#include <deque>

#include "media/capture/ffmpeg.h"
#include "media/codecs/encode/encoder_input.h"
#include "media/codecs/encoder.h"
#include "media/codecs/h264/access_unit.h"

namespace halvorune::media::ffmpeg {

struct FfmpegEncoderOptions {
    std::string name;
    AVPixelFormat pixel_format = AV_PIX_FMT_NV12;  // In memory, before any upload.
    std::shared_ptr<AVBufferRef> frames;           // A hardware frames pool to upload into, if any.
    // Runs on every new codec context just before it is opened with the dictionary.
    std::function<void(AVCodecContext&, AVDictionary*&)> configure;
    bool bitrate_can_change = false;  // On an open codec context.
    std::int32_t headroom_bps = 0;    // From the target to the maximum rate.
};

class FfmpegEncoder final : public Encoder {
public:
    // Null, with `error` filled, when the encoder doesn't open.
    static std::unique_ptr<FfmpegEncoder> create(const EncoderConfig& config, FfmpegEncoderOptions options,
                                                 std::string& error);

    void encode(const VideoFrame& frame, bool force_key) override;
    void set_bitrate(int bits_per_second) override;
    void set_sink(Sink sink) override { sink_ = std::move(sink); }
    std::string name() const override { return options_.name; }

    void request_key_frame() { key_frame_requested_ = true; }

private:
    // A frame whose packet has not come out yet.
    struct PendingFrame {
        std::int64_t pts = 0;
        std::int64_t capture_ns = 0;
        std::uint64_t sequence = 0;
        std::int64_t encode_start_ns = 0;
    };

    FfmpegEncoder(EncoderConfig config, FfmpegEncoderOptions options);

    CodecPtr open(int bitrate, std::string& error) const;
    void set_rates(AVCodecContext& codec, int bitrate) const;
    void adopt(CodecPtr codec);
    void apply_bitrate(int bitrate);
    void reopen_after(const std::string& reason);

    FramePtr upload(const AVFrame& frame) const;
    int send(AVFrame& frame, const PendingFrame& origin);
    EncodedFrame take_packet();
    PendingFrame take_pending(std::int64_t pts);

    EncoderConfig config_;
    FfmpegEncoderOptions options_;
    EncoderInput input_;
    CodecPtr codec_;
    PacketPtr packet_{allocated(av_packet_alloc())};
    Sink sink_;

    std::atomic<int> requested_bitrate_;
    int bitrate_;
    std::deque<PendingFrame> pending_;
    ParameterSets parameter_sets_;
    std::int64_t next_pts_ = 0;
    bool key_frame_requested_ = false;
};

}  // namespace halvorune::media::ffmpeg
