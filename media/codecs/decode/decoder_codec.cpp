/*
 * Runs FFmpeg's H.264 decoder, in hardware when asked and possible, else in software. The step
 * down can come in open(), in choose_format() once the stream's formats are known, or through
 * switch_to_software(); it is logged and changes the name. Packets go in by send() and pictures
 * come out by receive(), and both need a context that opened. The name has a lock of its own, so
 * another thread can read it meanwhile.
 */
#include "media/codecs/decode/decoder_codec.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <utility>

#include "platform/d3d11va.h"

namespace halvorune::media {
namespace {

// The span leaves the end mark out and points into FFmpeg's list, so it is good only during the
// callback.
std::span<const AVPixelFormat> up_to_none(const AVPixelFormat* formats) {
    const AVPixelFormat* end = formats;
    while (*end != AV_PIX_FMT_NONE) ++end;
    return {formats, end};
}

bool is_software_format(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) == 0;
}

std::string profile_name(const AVCodecContext& context) {
    const char* name = avcodec_profile_name(AV_CODEC_ID_H264, context.profile);
    return name ? name : "unknown profile";
}

}  // namespace

bool DecoderCodec::open(const DecoderConfig& config) {
    if (config.hardware && set_up_hardware(config)) {
        if (open_context(true)) return true;
        // Asks the backend for its name, so it has to come before the resets.
        note_step_down(Note::software_fallback, backend_->name() + std::string(" decoder didn't open"));
    }
    device_.reset();
    backend_.reset();
    // Needed when hardware wasn't asked for, as no step down has set the name then.
    set_name("software");
    return open_context(false);
}

bool DecoderCodec::set_up_hardware(const DecoderConfig& config) {
    backend_ = make_hw_backend(config);
    // A missing backend becomes a result with a note and no device, so both failures share one
    // path.
    HwDevice opened = backend_ ? backend_->open() : HwDevice{.note = "no hardware decoder on this platform"};
    if (!opened.device) {
        note_step_down(Note::no_hardware, opened.note);
        return false;
    }
    device_ = std::move(opened.device);
    needs_cpu_copies_ = opened.cpu_copies;
    if (needs_cpu_copies_) log_.note(Note::hardware_copies, opened.note);
    set_name(std::move(opened.name));
    return true;
}

bool DecoderCodec::open_context(bool in_hardware) {
    // Cleared first, so a failure below leaves no context, and flush() then does nothing.
    context_.reset();
    in_hardware_ = false;
    fed_ = false;

    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!decoder) {
        log_.write("FFmpeg has no H.264 decoder");
        return false;
    }
    CodecPtr context(avcodec_alloc_context3(decoder));
    if (!context) return false;
    // Every further thread would hold one more picture back.
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->flags2 |= AV_CODEC_FLAG2_FAST;
    if (in_hardware) {
        context->hw_device_ctx = av_buffer_ref(device_.get());
        if (!context->hw_device_ctx) return false;
        // choose_format() is static and gets back to the object through this pointer, so the
        // object mustn't move while the context lives.
        context->opaque = this;
        context->get_format = choose_format;
        // Surfaces on top of the decoder's own need, because pictures that were handed over keep
        // theirs.
        context->extra_hw_frames = extra_surfaces_;
        // Tries the hardware even if the stream states a level above what the hardware reports.
        context->hwaccel_flags |= AV_HWACCEL_FLAG_IGNORE_LEVEL;
    }
    if (const int result = platform::avcodec_open2(context.get(), decoder, nullptr); result < 0) {
        log_.write("avcodec_open2: " + av_error_text(result));
        return false;
    }
    context_ = std::move(context);
    in_hardware_ = in_hardware;
    return true;
}

// FFmpeg asks at the start of a stream, and whenever its parameters change.
AVPixelFormat DecoderCodec::choose_format(AVCodecContext* context, const AVPixelFormat* formats) {
    auto& self = *static_cast<DecoderCodec*>(context->opaque);
    const std::span<const AVPixelFormat> offered = up_to_none(formats);
    if (self.in_hardware_) {
        const auto hardware = std::ranges::find(offered, self.backend_->pixel_format());
        // With D3D11 and YUV420P on offer, a D3D11 backend gets D3D11. When the list has only
        // YUV420P, the code below steps down and takes that.
        if (hardware != offered.end()) {
            // Only textures that are drawn directly need to be readable by shaders; CPU copies
            // don't.
            if (!self.needs_cpu_copies_) platform::share_surfaces_with_shaders(context);
            return *hardware;
        }
        // Stays false until a context is opened again, so later parameter changes go straight to
        // software and the note is written once.
        self.in_hardware_ = false;
        const std::string problem = " can't decode this stream (H.264 " + profile_name(*context) + ")";
        self.note_step_down(Note::unsupported_stream, self.backend_->name() + problem);
    }
    // Formats of other hardware can be on the list too, so the first entry won't always do. With
    // no match, AV_PIX_FMT_NONE makes the decoding fail.
    const auto software = std::ranges::find_if(offered, is_software_format);
    return software != offered.end() ? *software : AV_PIX_FMT_NONE;
}

void DecoderCodec::switch_to_software(const std::string& problem) {
    // Needs the backend, so call this only after hardware was set up. The new context knows no
    // earlier pictures, so it needs a key frame to start from.
    note_step_down(Note::software_fallback, backend_->name() + (" " + problem));
    if (!open_context(false)) log_.write("the software decoder didn't open either");
}

void DecoderCodec::note_step_down(Note kind, const std::string& reason) {
    log_.note(kind, reason + "; decoding in software");
    set_name("software");
}

int DecoderCodec::send(const AVPacket& packet) {
    fed_ = true;
    return avcodec_send_packet(context_.get(), &packet);
}

int DecoderCodec::receive(AVFrame& frame) {
    return platform::avcodec_receive_frame(context_.get(), &frame);
}

void DecoderCodec::flush() {
    // Skips a decoder that has had no packet, and with it the null context that a failed opening
    // leaves.
    if (fed_) avcodec_flush_buffers(context_.get());
}

std::string DecoderCodec::name() const {
    const std::lock_guard lock(name_mutex_);
    return name_;
}

void DecoderCodec::set_name(std::string name) {
    const std::lock_guard lock(name_mutex_);
    name_ = std::move(name);
}

}  // namespace halvorune::media
