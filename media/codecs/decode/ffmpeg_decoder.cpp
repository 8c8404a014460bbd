/*
 * Moves each access unit from a queue that any thread may fill through the gate, the codec and the
 * picture maker to the sink, all on one decoder thread. A lost packet, a damaged picture, a decode
 * error and a step down to software all end in the gate losing sync. From then on units are
 * dropped until a key frame resumes decoding, and a new key frame is requested at intervals. The
 * callbacks have their own mutex, because setters run on other threads.
 */
#include "media/codecs/decode/ffmpeg_decoder.h"

#include <algorithm>
#include <iostream>

#include "base/clock.h"

namespace halvorune::media {
namespace {

DecoderOptions normalised(DecoderOptions options) {
    if (!options.log)
        options.log = [](const std::string& text) { std::cerr << "halvorune decode: " + text + "\n"; };
    // With 0, the limit on held textures would be reached before the first one and every texture
    // picture dropped.
    options.lent_pictures = std::max(options.lent_pictures, 1);
    options.queue_capacity = std::max(options.queue_capacity, 1);
    return options;
}

}  // namespace

std::unique_ptr<Decoder> make_decoder(const DecoderConfig& config) {
    return FfmpegDecoder::create(config, {});
}

// The log is declared before the codec and the picture maker, which keep references to it. Both
// get the same count: the codec as extra surfaces, the picture maker as its limit on held
// textures.
FfmpegDecoder::FfmpegDecoder(const DecoderOptions& options)
    : log_(options.log),
      queue_(options.queue_capacity, options.log),
      gate_(std::chrono::milliseconds(options.key_frame_interval_ms)),
      codec_(log_, options.lent_pictures),
      pictures_(log_, options.lent_pictures) {}

std::unique_ptr<Decoder> FfmpegDecoder::create(const DecoderConfig& config, DecoderOptions options) {
    std::unique_ptr<FfmpegDecoder> decoder(new FfmpegDecoder(normalised(std::move(options))));
    if (!decoder->packet_ || !decoder->frame_ || !decoder->codec_.open(config)) return nullptr;
    // This sets a plain flag that the decoder's thread reads, so it comes before that thread
    // starts.
    if (decoder->codec_.needs_cpu_copies()) decoder->pictures_.use_cpu_copies();
    decoder->thread_ = std::thread(&FfmpegDecoder::run, decoder.get());
    return decoder;
}

// Closing makes `pop` give nothing, which ends `run`; packets still queued are not decoded. The
// join comes before any member is destroyed, and there is no thread to join when `create` gave up
// early.
FfmpegDecoder::~FfmpegDecoder() {
    queue_.close();
    if (thread_.joinable()) thread_.join();
}

void FfmpegDecoder::set_sink(Sink sink) {
    // A callback runs with this mutex held, so the setter waits for it to finish, and a callback
    // that called a setter would deadlock.
    const std::lock_guard lock(callbacks_mutex_);
    sink_ = std::move(sink);
}

void FfmpegDecoder::set_key_frame_request(std::function<void()> request) {
    const std::lock_guard lock(callbacks_mutex_);
    request_key_frame_ = std::move(request);
}

void FfmpegDecoder::run() {
    while (std::optional<PacketQueue::Popped> popped = queue_.pop()) {
        // What was dropped came before this packet, so sync is lost first and the packet itself
        // may regain it.
        if (popped->overflowed) gate_.lose_sync();
        if (!popped->packet || !codec_.is_open()) continue;
        decode(std::move(*popped->packet));
        request_key_frame_if_due();
    }
}

void FfmpegDecoder::decode(QueuedPacket packet) {
    const AccessUnitInfo info = headers_.read({packet.buffer->data, static_cast<std::size_t>(packet.size)});
    // The gate alone would miss a loss after which frame_num happens to follow on.
    if (packet.follows_loss) gate_.lose_sync();
    const KeyFrameGate::Admission admission = gate_.admit(info, packet.key);
    if (admission == KeyFrameGate::Admission::dropped) return;
    // Clears what the codec still holds from before the loss, so that old pictures don't mix with
    // those from the key frame on.
    if (admission == KeyFrameGate::Admission::resumed) codec_.flush();

    fill_packet(*packet_, std::move(packet.buffer), packet.size, packet.key || info.idr);
    packet_->pts = next_pts_++;
    // FFmpeg carries only the pts, so that counter finds the numbers again in a ring of 64: pts 70
    // uses slot 6, overwriting those of pts 6.
    origin_of(packet_->pts) = {packet.sequence, packet.capture_ns};
    send_packet();
    av_packet_unref(packet_.get());
}

void FfmpegDecoder::send_packet() {
    int result = codec_.send(*packet_);
    // FFmpeg takes no more input until its finished pictures are fetched. Fetching can cost the
    // sync, and then this packet must not be sent.
    if (result == AVERROR(EAGAIN)) {
        receive_pictures();
        if (!gate_.in_sync()) return;
        result = codec_.send(*packet_);
    }
    if (result < 0) {
        on_decode_error(result);
    } else {
        receive_pictures();
    }
}

// Ends early when anything costs the gate its sync.
void FfmpegDecoder::receive_pictures() {
    while (gate_.in_sync()) {
        const int result = codec_.receive(*frame_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) {
            // Either way of handling the error loses sync, so the loop ends after this round.
            on_decode_error(result);
        } else if (is_damaged(*frame_)) {
            gate_.lose_sync();
        } else {
            hand_over_frame();
        }
        av_frame_unref(frame_.get());
    }
}

void FfmpegDecoder::hand_over_frame() {
    auto picture = std::make_shared<Picture>();
    // The pts is read before `fill`, which may empty the frame.
    if (frame_->pts != AV_NOPTS_VALUE) {
        const Origin& origin = origin_of(frame_->pts);
        picture->sequence = origin.sequence;
        picture->capture_ns = origin.capture_ns;
    }
    const PictureMaker::Outcome outcome = pictures_.fill(*picture, *frame_, codec_.backend());
    if (outcome == PictureMaker::Outcome::hardware_unusable) {
        switch_to_software("pictures can't be handed over or copied");
    } else if (outcome == PictureMaker::Outcome::ready) {
        const std::lock_guard lock(callbacks_mutex_);
        if (sink_) sink_(std::move(picture));
    }
}

// Bad data is the stream's fault; any other error of the hardware is the hardware's.
void FfmpegDecoder::on_decode_error(int error) {
    if (codec_.in_hardware() && error != AVERROR_INVALIDDATA) {
        switch_to_software("decode failed (" + av_error_text(error) + ")");
    } else {
        gate_.lose_sync();
    }
}

void FfmpegDecoder::switch_to_software(const std::string& problem) {
    codec_.switch_to_software(problem);
    // The software decoder has none of the earlier reference pictures, so it must start at a key
    // frame.
    gate_.lose_sync();
}

void FfmpegDecoder::request_key_frame_if_due() {
    if (!gate_.request_due(steady_now_ns())) return;
    const std::lock_guard lock(callbacks_mutex_);
    if (request_key_frame_) request_key_frame_();
}

}  // namespace halvorune::media
