// The sender's encoding thread. It takes the newest captured frame, follows the transport's wishes (key
// frames, bit rate, a pause while the uplink's queue drains), and replaces an encoder that fails.
// Any thread may call it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "media/engine/sender_engine.h"
#include "media/transport/sender_transport.h"

namespace halvorune::media {

class EncodeLoop {
public:
    struct Report {
        std::string encoder;
        std::string error;  // Empty while frames are being encoded.
        int bitrate_bps = 0;
        std::uint64_t frames_encoded = 0;
        std::uint64_t frames_skipped = 0;
        CurrentStream sending_on;  // Where the last frame that was sent went.
    };

    EncodeLoop(const SenderConfig& config, EncoderFactory make_encoder, SenderTransport& transport,
               LogFunction log);
    ~EncodeLoop();

    // The source's, before its first frame.
    void set_mode(const Mode& mode);
    // Takes the place of a frame that is still waiting.
    void submit(VideoFrame frame);
    void request_key_frame() { key_frame_wanted_ = true; }
    void set_target_bitrate(int bits_per_second) { target_bps_ = bits_per_second; }

    Report report() const;

private:
    struct Job {
        VideoFrame frame;
        Mode mode;
    };

    void run();
    std::optional<Job> next_job();
    void follow_transport();
    bool ensure_encoder(const Mode& mode);
    void encode(const VideoFrame& frame);
    void send(const EncodedFrame& frame);
    void fail(const std::string& error);

    const SenderConfig config_;
    const EncoderFactory make_encoder_;
    SenderTransport& transport_;
    const LogFunction log_;

    std::atomic<bool> key_frame_wanted_ = false;
    std::atomic<int> target_bps_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<VideoFrame> waiting_;
    Mode mode_;
    bool stopping_ = false;
    Report published_;

    // The loop's own.
    Report report_;
    std::unique_ptr<Encoder> encoder_;
    Mode encoder_mode_;
    std::chrono::steady_clock::time_point next_attempt_;
    std::optional<bool> for_broadcast_;

    std::thread thread_;
};

}  // namespace halvorune::media
