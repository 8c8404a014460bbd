/*
 * Encodes captured frames on a thread of its own and hands the results to the transport. submit
 * leaves a frame in a slot for one; each round of run takes it, settles the bit rate, makes sure
 * of an encoder for the frame's mode, and encodes. The encoder's sink calls send before encode
 * returns. The thread updates report_ without a lock and publishes a copy under the mutex for
 * other threads.
 */
#include "media/engine/encode_loop.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace halvorune::media {
namespace {

constexpr std::chrono::seconds retry_delay{2};
constexpr double longest_queuing_delay_ms = 80;

std::string describe_failure(const ProbeReport& probe) {
    std::string text = "no H.264 encoder works";
    for (const Attempt& attempt : probe.attempts) text += "; " + attempt.encoder + ": " + attempt.reason;
    return text;
}

}  // namespace

EncodeLoop::EncodeLoop(const SenderConfig& config, EncoderFactory make_encoder, SenderTransport& transport,
                       LogFunction log)
    : config_(config),
      make_encoder_(std::move(make_encoder)),
      transport_(transport),
      log_(std::move(log)),
      thread_([this] { run(); }) {}

EncodeLoop::~EncodeLoop() {
    {
        const std::scoped_lock lock(mutex_);
        // A frame still waiting is dropped, since next_job looks at this first.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void EncodeLoop::set_mode(const Mode& mode) {
    const std::scoped_lock lock(mutex_);
    mode_ = mode;
}

void EncodeLoop::submit(VideoFrame frame) {
    {
        const std::scoped_lock lock(mutex_);
        // Replaces a frame not taken yet: of three that arrive during one encode, only the third
        // is encoded.
        waiting_ = std::move(frame);
    }
    wake_.notify_one();
}

EncodeLoop::Report EncodeLoop::report() const {
    const std::scoped_lock lock(mutex_);
    return published_;
}

void EncodeLoop::run() {
    while (const auto job = next_job()) {
        follow_transport();
        if (ensure_encoder(job->mode)) encode(job->frame);
    }
    encoder_.reset();
}

std::optional<EncodeLoop::Job> EncodeLoop::next_job() {
    std::unique_lock lock(mutex_);
    // Publishes what the previous round did, before the thread goes to sleep.
    published_ = report_;
    wake_.wait(lock, [this] { return stopping_ || waiting_; });
    if (stopping_) return std::nullopt;
    Job job{.frame = *std::exchange(waiting_, std::nullopt), .mode = mode_};
    // A device that comes back may have another size.
    job.mode.width = job.frame.width;
    job.mode.height = job.frame.height;
    return job;
}

// Only the control room sees the ready stream, so it keeps to the lowest bit rate.
void EncodeLoop::follow_transport() {
    const bool broadcast = transport_.current_stream().value_or(StreamIdentity{}).broadcast;
    const auto lowest = static_cast<int>(config_.min_bitrate_bps);
    // A maximum below the minimum is raised to it, as clamp needs its bounds in order: a minimum
    // of 500000 and a maximum of 300000 give 500000 for both.
    const int highest = broadcast ? std::max(lowest, static_cast<int>(config_.max_bitrate_bps)) : lowest;
    if (std::exchange(for_broadcast_, broadcast) != broadcast) {
        transport_.set_bitrate_bounds(lowest, highest);
        target_bps_ = highest;
    }
    const int bitrate = std::clamp(target_bps_.load(), lowest, highest);
    // Recorded even without an encoder, because ensure_encoder opens the next one at this rate;
    // that is why run calls follow_transport first.
    if (std::exchange(report_.bitrate_bps, bitrate) != bitrate && encoder_) encoder_->set_bitrate(bitrate);
}

bool EncodeLoop::ensure_encoder(const Mode& mode) {
    if (encoder_ && mode == encoder_mode_) return true;
    encoder_.reset();
    // After a failure at 10 s, frames are dropped until 12 s, so that probing is not repeated for
    // each of them.
    if (std::chrono::steady_clock::now() < next_attempt_) return false;
    try {
        ProbeReport probe;
        encoder_ = make_encoder_({.width = mode.width,
                                  .height = mode.height,
                                  .fps_num = mode.fps_num,
                                  .fps_den = mode.fps_den,
                                  .bitrate_bps = report_.bitrate_bps,
                                  .encoder = config_.encoder},
                                 &probe);
        if (!encoder_) throw std::runtime_error(describe_failure(probe));
    } catch (const std::exception& error) {
        fail(error.what());
        next_attempt_ = std::chrono::steady_clock::now() + retry_delay;
        return false;
    }
    encoder_->set_sink([this](const EncodedFrame& frame) { send(frame); });
    encoder_mode_ = mode;
    report_.encoder = encoder_->name();
    log_("encoding " + format_mode(mode) + " with " + report_.encoder);
    return true;
}

void EncodeLoop::encode(const VideoFrame& frame) {
    const bool key_frame = key_frame_wanted_.exchange(false);
    // Skipping a frame before the encoder sees it breaks no reference between encoded frames. A
    // wanted key frame is encoded whatever the delay, so the request just taken is not lost.
    if (!key_frame && transport_.stats().queuing_delay_ms > longest_queuing_delay_ms) {
        ++report_.frames_skipped;
        return;
    }
    try {
        encoder_->encode(frame, key_frame);
        // Cleared on success, so an error still set when the encoder breaks means that no encode
        // has succeeded since the last failure.
        report_.error.clear();
    } catch (const std::invalid_argument& refused_frame) {
        // The request was taken above and this encoder stays in use, so it is put back for the
        // next frame.
        if (key_frame) request_key_frame();
        fail(refused_frame.what());
    } catch (const std::exception& broken_encoder) {
        encoder_.reset();
        // An encoder that breaks again straight away is not replaced at the frame rate.
        if (!report_.error.empty()) next_attempt_ = std::chrono::steady_clock::now() + retry_delay;
        fail(broken_encoder.what());
    }
}

void EncodeLoop::send(const EncodedFrame& frame) {
    ++report_.frames_encoded;
    const SendResult result = transport_.send(frame);
    if (result.sent) report_.sending_on = {result.stream_id, result.broadcast};
}

void EncodeLoop::fail(const std::string& error) {
    // The same error on frame after frame is logged once, until a success clears it.
    if (std::exchange(report_.error, error) != error) log_("encoder: " + error);
}

}  // namespace halvorune::media
