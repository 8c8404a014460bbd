#include "media/engine/playback.h"

#include "base/clock.h"

namespace halvorune::media {
namespace {

constexpr std::chrono::seconds retry_delay{2};

}  // namespace

Playback::Playback(ReceiverTransport& transport, DecoderFactory make_decoder, const Worker& worker,
                   LogFunction log)
    : transport_(transport), make_decoder_(std::move(make_decoder)), scope_(worker), log_(std::move(log)) {
    transport_.set_frame_sink([this](EncodedFrame frame, std::int64_t local_capture_ns) {
        on_frame(std::move(frame), local_capture_ns);
    });
}

Playback::~Playback() {
    transport_.set_frame_sink(nullptr);
    stop();
    detach();
}

void Playback::attach(Presenter& presenter) {
    if (screen_ && &screen_->presenter() == &presenter && screen_->held()) return;
    PresenterCallbacks callbacks{
        .presented =
            [this](const PresentedPicture& picture) {
                ++presented_;
                transport_.frame_shown(picture.sequence, picture.presented_ns);
            },
        .rejected =
            [this, worker = scope_.poster()] {
                worker.post([this] {
                    if (decoder_) decoder_->hand_over_cpu_copies();
                });
            },
        .device_lost = [this] { log_("the presenter lost its device"); },
        .device_reset = [this] { log_("the presenter has a device again"); },
    };
    {
        const std::scoped_lock lock(screen_mutex_);
        screen_.emplace(presenter, std::move(callbacks));
    }
    tick();
}

void Playback::detach() {
    {
        const std::scoped_lock lock(screen_mutex_);
        screen_.reset();
    }
    tick();
}

void Playback::start() {
    stop();
    started_ = true;
    bind_decoder();
}

void Playback::stop() {
    started_ = false;
    replace_decoder(nullptr);
    last_picture_ns_ = 0;
    watermark_ = {};
    if (screen_) screen_->clear();
}

void Playback::reset_counters() {
    received_ = decoded_ = presented_ = key_requests_ = 0;
    decoder_name_.clear();
}

void Playback::set_watermark(Watermark watermark) {
    const std::scoped_lock lock(screen_mutex_);
    watermark_ = watermark;
}

void Playback::freeze() {
    if (screen_) screen_->freeze();
}

void Playback::tick() {
    if (!started_) return;
    if (decoder_ ? presenter_device() != bound_device_ : std::chrono::steady_clock::now() >= next_attempt_) {
        bind_decoder();
    }
    follow_decoder_name();
}

std::optional<std::int64_t> Playback::last_picture_ns() const {
    const std::int64_t at = last_picture_ns_;
    return at != 0 ? std::optional(at) : std::nullopt;
}

ViewerStats Playback::stats() const {
    return {.frames_received = received_,
            .frames_decoded = decoded_,
            .frames_presented = presented_,
            .key_frames_requested = key_requests_,
            .decoder = decoder_name_,
            .watermark_code = watermark_.code,
            .watermark_opacity = watermark_.opacity};
}

ID3D11Device* Playback::presenter_device() const {
    return screen_ ? screen_->presenter().device() : nullptr;
}

void Playback::bind_decoder() {
    bound_device_ = presenter_device();
    DecoderConfig config{.adapter = screen_ ? screen_->presenter().adapter() : "", .device = bound_device_};
    auto decoder = make_decoder_(config);
    if (!decoder) {
        config.hardware = false;
        decoder = make_decoder_(config);
    }
    replace_decoder(std::move(decoder));
    if (!decoder_) {
        log_("no decoder opened");
        next_attempt_ = std::chrono::steady_clock::now() + retry_delay;
        return;
    }
    follow_decoder_name();
    transport_.request_key_frame();
}

void Playback::replace_decoder(std::unique_ptr<Decoder> decoder) {
    if (decoder_) {
        decoder_->set_sink(nullptr);
        decoder_->set_key_frame_request(nullptr);
    }
    if (decoder) {
        decoder->set_sink([this](std::shared_ptr<const Picture> picture) { on_picture(std::move(picture)); });
        decoder->set_key_frame_request([this] {
            ++key_requests_;
            transport_.request_key_frame();
        });
    }
    const std::scoped_lock lock(decoder_mutex_);
    decoder_.swap(decoder);
}

// A decoder can step down to software in mid-stream.
void Playback::follow_decoder_name() {
    if (!decoder_ || decoder_->name() == decoder_name_) return;
    decoder_name_ = decoder_->name();
    transport_.set_hardware_decoding(decoder_name_ != "software");
    log_("decoder: " + decoder_name_);
}

void Playback::on_frame(EncodedFrame frame, std::int64_t local_capture_ns) {
    ++received_;
    frame.capture_ns = local_capture_ns;
    const std::scoped_lock lock(decoder_mutex_);
    if (decoder_) decoder_->submit(frame);
}

void Playback::on_picture(std::shared_ptr<const Picture> picture) {
    ++decoded_;
    last_picture_ns_ = steady_now_ns();
    const std::scoped_lock lock(screen_mutex_);
    if (screen_) screen_->present(std::move(picture), watermark_);
}

}  // namespace halvorune::media
