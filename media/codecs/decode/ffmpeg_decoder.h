// The decoder's thread: queue, key-frame gate, codec, picture, sink. Threads are as for `Decoder`.
#pragma once

#include <thread>

#include "media/codecs/decode/decoder_codec.h"
#include "media/codecs/decode/key_frame_gate.h"
#include "media/codecs/decode/packet_queue.h"
#include "media/codecs/decode/picture_maker.h"
#include "media/codecs/decoder.h"

namespace halvorune::media {

class FfmpegDecoder final : public Decoder {
public:
    // Null when not even the software decoder opens.
    static std::unique_ptr<Decoder> create(const DecoderConfig& config, DecoderOptions options);
    ~FfmpegDecoder() override;

    void submit(const EncodedFrame& frame) override { queue_.push(frame); }
    void set_sink(Sink sink) override;
    void set_key_frame_request(std::function<void()> request) override;
    std::string name() const override { return codec_.name(); }
    void hand_over_cpu_copies() override { pictures_.ask_for_cpu_copies(); }

private:
    // An access unit's own numbers, which FFmpeg can't carry to the picture.
    struct Origin {
        std::uint64_t sequence = 0;
        std::uint64_t capture_ns = 0;
    };

    explicit FfmpegDecoder(const DecoderOptions& options);

    void run();
    void decode(QueuedPacket packet);
    void send_packet();
    void receive_pictures();
    void hand_over_frame();
    void on_decode_error(int error);
    void switch_to_software(const std::string& problem);
    void request_key_frame_if_due();
    Origin& origin_of(std::int64_t pts) { return origins_[static_cast<std::size_t>(pts) % origins_.size()]; }

    DecoderLog log_;
    PacketQueue queue_;
    H264Headers headers_;
    KeyFrameGate gate_;
    DecoderCodec codec_;
    PictureMaker pictures_;

    PacketPtr packet_{av_packet_alloc()};
    FramePtr frame_{av_frame_alloc()};
    std::int64_t next_pts_ = 0;
    std::array<Origin, 64> origins_{};

    std::mutex callbacks_mutex_;  // Held while either runs.
    Sink sink_;
    std::function<void()> request_key_frame_;

    std::thread thread_;
};

}  // namespace halvorune::media
