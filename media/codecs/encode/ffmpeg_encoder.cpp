/*
 * Feeds frames to a libavcodec encoder and hands its packets to the sink, within the same encode
 * call. encode applies a waiting bit rate, prepares the input, sends it and drains the codec,
 * reopening the codec once if that fails. pending_ links packets back to the frames they came from
 * by pts, and parameter_sets_ helps key frames carry what a decoder needs to start. set_bitrate
 * only stores an atomic; the codec itself is touched from encode.
 */
#include "media/codecs/encode/ffmpeg_encoder.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "base/clock.h"

namespace halvorune::media::ffmpeg {
namespace {

// avcodec_open2 takes the options it recognises out of the dictionary, so whatever is left was
// ignored. The empty key with AV_DICT_IGNORE_SUFFIX matches any entry, which makes this a walk
// over them all.
void warn_of_ignored(const Dictionary& options, AVCodecContext& codec, const std::string& name) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(options.entries, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        av_log(&codec, AV_LOG_WARNING, "halvorune: %s ignored option %s=%s\n", name.c_str(), entry->key,
               entry->value);
    }
}

// Empty unless it is in Annex B form.
ByteView extradata_of(const AVCodecContext& codec) {
    // Annex B data begins with a start code, whose first byte is 0. The avcC form begins with its
    // version, 1, and is turned away.
    if (codec.extradata_size <= 4 || codec.extradata[0] != 0) return {};
    return {codec.extradata, static_cast<std::size_t>(codec.extradata_size)};
}

}  // namespace

FfmpegEncoder::FfmpegEncoder(EncoderConfig config, FfmpegEncoderOptions options)
    : config_(std::move(config)),
      options_(std::move(options)),
      input_({config_.width, config_.height, options_.pixel_format}),
      requested_bitrate_(config_.bitrate_bps),
      bitrate_(config_.bitrate_bps) {}

std::unique_ptr<FfmpegEncoder> FfmpegEncoder::create(const EncoderConfig& config,
                                                     FfmpegEncoderOptions options, std::string& error) {
    // The constructor is private, so make_unique can't reach it.
    std::unique_ptr<FfmpegEncoder> encoder(new FfmpegEncoder(config, std::move(options)));
    CodecPtr codec = encoder->open(config.bitrate_bps, error);
    if (!codec) return nullptr;
    encoder->adopt(std::move(codec));
    return encoder;
}

// Touches no member, so a caller keeps its working codec until the new one has opened; adopt makes
// the switch.
CodecPtr FfmpegEncoder::open(int bitrate, std::string& error) const {
    const AVCodec* encoder = avcodec_find_encoder_by_name(options_.name.c_str());
    if (!encoder) {
        error = "not in this FFmpeg build";
        return nullptr;
    }
    CodecPtr codec(allocated(avcodec_alloc_context3(encoder)));
    codec->width = config_.width;
    codec->height = config_.height;
    codec->framerate = {config_.fps_num, config_.fps_den};
    // One tick is one frame: at 60/1 the time base is 1/60, which is why encode counts pts up by
    // one.
    codec->time_base = av_inv_q(codec->framerate);
    codec->gop_size = config_.gop_frames();
    // Without B-frames packets leave in the order the frames went in, and take_pending relies on
    // that when it drops older entries.
    codec->max_b_frames = 0;
    codec->slices = config_.slices;
    codec->pix_fmt = options_.pixel_format;
    set_rates(*codec, bitrate);
    if (options_.frames) {
        codec->pix_fmt = reinterpret_cast<const AVHWFramesContext*>(options_.frames->data)->format;
        codec->hw_frames_ctx = allocated(av_buffer_ref(options_.frames.get()));
    }

    Dictionary dictionary;
    // Runs after the common settings, so a tuning can override them, and before avcodec_open2,
    // which reads them.
    if (options_.configure) options_.configure(*codec, dictionary.entries);
    if (const int result = avcodec_open2(codec.get(), encoder, &dictionary.entries); result < 0) {
        error = "couldn't open: " + av_error_text(result);
        return nullptr;
    }
    warn_of_ignored(dictionary, *codec, options_.name);
    return codec;
}

// A buffer of one frame keeps every frame, key frames too, from queueing on the uplink.
void FfmpegEncoder::set_rates(AVCodecContext& codec, int bitrate) const {
    // The product needs 64 bits: 6,000,000 bit/s at 30000/1001 fps is 6,000,000 * 1001 / 30000 =
    // 200,200 bits a frame, but the product alone is about 6 billion. A rate below one bit a frame
    // rounds to 0, which the clamp lifts to 1, since 0 means no buffer size was given.
    const std::int64_t bits_per_frame = std::int64_t{bitrate} * config_.fps_den / config_.fps_num;
    codec.bit_rate = bitrate;
    codec.rc_max_rate = std::int64_t{bitrate} + options_.headroom_bps;
    codec.rc_buffer_size =
        static_cast<int>(std::clamp<std::int64_t>(bits_per_frame, 1, std::numeric_limits<int>::max()));
}

// Frames still inside the old codec will never come out, so their entries go too. Parameter sets
// start afresh from the new codec's extradata, if it has any.
void FfmpegEncoder::adopt(CodecPtr codec) {
    codec_ = std::move(codec);
    pending_.clear();
    parameter_sets_.clear();
    parameter_sets_.remember(extradata_of(*codec_));
}

void FfmpegEncoder::set_bitrate(int bits_per_second) {
    if (bits_per_second <= 0) throw std::invalid_argument("encode: the bitrate must be positive");
    requested_bitrate_ = bits_per_second;
}

void FfmpegEncoder::apply_bitrate(int bitrate) {
    std::string error;
    // An open codec that allows it just gets new rates and needs no key frame. Otherwise a second
    // codec is opened beside the old one, which stays in use if that fails.
    if (options_.bitrate_can_change) {
        set_rates(*codec_, bitrate);
        bitrate_ = bitrate;
    } else if (CodecPtr codec = open(bitrate, error)) {
        adopt(std::move(codec));
        request_key_frame();
        bitrate_ = bitrate;
    } else {
        av_log(codec_.get(), AV_LOG_WARNING, "halvorune: %s stays at %d bit/s, reopening at %d failed: %s\n",
               options_.name.c_str(), bitrate_, bitrate, error.c_str());
        // Drops the request, or every frame would try it again; but not a newer one.
        requested_bitrate_.compare_exchange_strong(bitrate, bitrate_);
    }
}

// Uses bitrate_, the rate last in force, rather than a newer request, which the next encode will
// apply.
void FfmpegEncoder::reopen_after(const std::string& reason) {
    std::string error;
    CodecPtr codec = open(bitrate_, error);
    if (!codec) {
        throw std::runtime_error("encode: " + name() + " failed (" + reason + ") and won't reopen: " + error);
    }
    av_log(codec.get(), AV_LOG_WARNING, "halvorune: %s reopened after: %s\n", options_.name.c_str(),
           reason.c_str());
    adopt(std::move(codec));
    request_key_frame();
}

void FfmpegEncoder::encode(const VideoFrame& frame, bool force_key) {
    const std::int64_t start_ns = steady_now_ns();
    // Comes before the input is built because a reopen here requests a key frame, and this very
    // frame must then be the one that carries it.
    if (const int requested = requested_bitrate_; requested != bitrate_) apply_bitrate(requested);

    // An upload copies the pixels before encode returns, so borrowing is enough. Without a pool
    // the codec may keep the frame itself, which calls for convert.
    const FramePtr input = options_.frames ? upload(*input_.borrow(frame)) : input_.convert(frame);
    const PendingFrame origin{next_pts_++, frame.capture_ns, frame.sequence, start_ns};
    input->pts = origin.pts;
    input->pict_type = force_key || key_frame_requested_ ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;

    int result = send(*input, origin);
    if (result < 0) {
        reopen_after(av_error_text(result));
        // pict_type was set before the codec failed, so the key frame that reopen_after requests
        // has to be put on this input by hand.
        input->pict_type = AV_PICTURE_TYPE_I;
        result = send(*input, origin);
    }
    if (result < 0) throw std::runtime_error("encode: " + name() + " failed: " + av_error_text(result));
    // Cleared only once the frame was accepted; if encode throws, the request stays for the next
    // frame.
    key_frame_requested_ = false;
}

FramePtr FfmpegEncoder::upload(const AVFrame& frame) const {
    FramePtr surface(allocated(av_frame_alloc()));
    int result = av_hwframe_get_buffer(options_.frames.get(), surface.get(), 0);
    if (result >= 0) result = av_hwframe_transfer_data(surface.get(), &frame, 0);
    if (result < 0) {
        throw std::runtime_error("encode: " + name() +
                                 " couldn't upload the frame: " + av_error_text(result));
    }
    return surface;
}

// Gives FFmpeg's error code, or 0 once every packet that is ready has gone to the sink.
int FfmpegEncoder::send(AVFrame& frame, const PendingFrame& origin) {
    // Recorded before sending, because the packet may come out in the loop below. If sending
    // fails, adopt clears the entry before the retry adds it again.
    pending_.push_back(origin);
    if (const int result = avcodec_send_frame(codec_.get(), &frame); result < 0) return result;
    for (;;) {
        const int result = avcodec_receive_packet(codec_.get(), packet_.get());
        // EAGAIN means that the codec wants another frame before it gives more, which is the
        // normal end of this loop.
        if (result < 0) return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? 0 : result;
        EncodedFrame encoded = take_packet();
        if (sink_) sink_(std::move(encoded));
    }
}

EncodedFrame FfmpegEncoder::take_packet() {
    const std::int64_t received_ns = steady_now_ns();
    const PendingFrame origin = take_pending(packet_->pts);
    std::vector<std::uint8_t> data(packet_->data, packet_->data + packet_->size);
    // Wipes the packet, so its pts and bytes have to be read first.
    av_packet_unref(packet_.get());

    data.resize(strip_filler(data));
    // Not the packet's flag, which encoders also set for intra frames that a viewer can't start from.
    const bool key = is_idr(data);
    // The packet's own parameter sets are remembered first, so that insert_missing has them as
    // well as earlier ones to work from.
    if (key) {
        parameter_sets_.remember(data);
        parameter_sets_.insert_missing(data);
    }
    return {.data = std::move(data),
            .key = key,
            .capture_ns = origin.capture_ns,
            .sequence = origin.sequence,
            .encode_start_ns = origin.encode_start_ns,
            .encoded_ns = received_ns};
}

// Older frames gave no packet of their own. All zeros when no frame matches.
FfmpegEncoder::PendingFrame FfmpegEncoder::take_pending(std::int64_t pts) {
    // With 4, 5 and 6 pending, a packet with pts 5 drops 4, returns 5 and leaves 6.
    while (!pending_.empty() && pending_.front().pts <= pts) {
        const PendingFrame oldest = pending_.front();
        pending_.pop_front();
        if (oldest.pts == pts) return oldest;
    }
    return {};
}

}  // namespace halvorune::media::ffmpeg
