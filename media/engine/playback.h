// The viewer's road from received frames to the presenter. The engine's worker controls it; frames flow
// through it on the network, decoder and render threads without passing the worker.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "media/engine/viewer_engine.h"
#include "media/engine/worker.h"
#include "media/present/presenter_lease.h"
#include "media/transport/receiver_transport.h"

namespace halvorune::media {

class Playback {
public:
    Playback(ReceiverTransport& transport, DecoderFactory make_decoder, const Worker& worker,
             LogFunction log);
    ~Playback();

    // Both return only when the earlier presenter is no longer used.
    void attach(Presenter& presenter);
    void detach();

    // Decoding goes on without a presenter, so that one that is attached later has a picture at once.
    void start();
    // Blanks the presenter.
    void stop();
    void reset_counters();
    void set_watermark(Watermark watermark);
    // Dims the picture until the next one.
    void freeze();
    // Tries again for a decoder that would not open, and follows the decoder's and the presenter's changes.
    void tick();

    bool has_decoder() const { return decoder_ != nullptr; }
    // When the newest picture since `start` was decoded. Frames that cannot be decoded do not count: the
    // window stands still in spite of them.
    std::optional<std::int64_t> last_picture_ns() const;
    ViewerStats stats() const;

private:
    ID3D11Device* presenter_device() const;
    void bind_decoder();
    void replace_decoder(std::unique_ptr<Decoder> decoder);
    void follow_decoder_name();
    void on_frame(EncodedFrame frame, std::int64_t local_capture_ns);
    void on_picture(std::shared_ptr<const Picture> picture);

    ReceiverTransport& transport_;
    const DecoderFactory make_decoder_;
    const Worker::Scope scope_;
    const LogFunction log_;

    bool started_ = false;
    ID3D11Device* bound_device_ = nullptr;
    std::string decoder_name_;
    std::chrono::steady_clock::time_point next_attempt_;

    std::atomic<std::uint64_t> received_ = 0, decoded_ = 0, presented_ = 0, key_requests_ = 0;
    std::atomic<std::int64_t> last_picture_ns_ = 0;  // 0 for never.

    // The worker writes these under their locks, and so may read them without.
    std::mutex decoder_mutex_;
    std::unique_ptr<Decoder> decoder_;
    std::mutex screen_mutex_;
    std::optional<PresenterLease> screen_;
    Watermark watermark_;
};

}  // namespace halvorune::media
