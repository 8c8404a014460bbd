/*
 * Keeps a fixed, ordered table of H.264 encoders and the functions that open them. A row's open
 * function picks a Tuning, options_for turns it into FfmpegEncoderOptions, and
 * FfmpegEncoder::create opens the codec; an encoder that doesn't open comes back as null with the
 * reason in error. Quick Sync first builds a pool of GPU surfaces, then tries two power modes over
 * it. The lookups at the end take a span, so they work on a caller's table as well as on this one.
 */
#include "media/codecs/encode/candidates.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <algorithm>
#include <array>

namespace halvorune::media {
namespace candidates {
namespace {

using EncoderPtr = Candidate::EncoderPtr;
using ffmpeg::FfmpegEncoder;

constexpr bool x264_allowed = HALVORUNE_X264 != 0;

// FFmpeg 5.1 can't grow a Quick Sync pool. With one frame in flight this leaves plenty to spare.
constexpr int qsv_surfaces = 16;

// The lambda holds its own copy of the tuning: the encoder keeps these options and runs configure
// again whenever it reopens the codec, when the caller's tuning may be long gone.
ffmpeg::FfmpegEncoderOptions options_for(const std::string& name, const Tuning& tuning) {
    const auto configure = [tuning](AVCodecContext& context, AVDictionary*& /*dictionary*/) {
        if (tuning.low_delay) context.flags |= AV_CODEC_FLAG_LOW_DELAY;
        Tuning::apply(context, tuning.options);
    };
    return {.name = name,
            .configure = configure,
            .bitrate_can_change = tuning.bitrate_can_change,
            .headroom_bps = tuning.headroom_bps};
}

EncoderPtr open_nvenc(const EncoderConfig& config, const std::string& /*device*/,
                      const ProbeOptions& /*probe*/, std::string& error) {
    return open_tuned(config, "h264_nvenc", nvenc_tuning(), error);
}

EncoderPtr open_amf(const EncoderConfig& config, const std::string& /*device*/, const ProbeOptions& /*probe*/,
                    std::string& error) {
    // The one tuning here that needs the config, because its header spacing follows the GOP
    // length.
    return open_tuned(config, "h264_amf", amf_tuning(config), error);
}

BufferPtr make_qsv_surfaces(const EncoderConfig& config, const std::string& device, std::string& error) {
    Dictionary options;
    // With no device named the option is left out, and FFmpeg picks the adapter itself.
    if (!device.empty()) av_dict_set(&options.entries, "child_device", device.c_str(), 0);
    AVBufferRef* created = nullptr;
    if (const int result =
            av_hwdevice_ctx_create(&created, AV_HWDEVICE_TYPE_QSV, "hw_any", options.entries, 0);
        result < 0) {
        error = "no QSV device (an Intel GPU and its VPL runtime): " + av_error_text(result);
        return nullptr;
    }
    // Owns the device reference from here on. The frames context takes a reference of its own, so
    // the pool keeps the device alive after this one is dropped on return.
    const BufferPtr context(created);

    BufferPtr pool(allocated(av_hwframe_ctx_alloc(context.get())));
    auto& frames = *reinterpret_cast<AVHWFramesContext*>(pool->data);
    // These fields must be set before av_hwframe_ctx_init, which builds the pool from them.
    // sw_format is the layout of the pixels that get uploaded.
    frames.format = AV_PIX_FMT_QSV;
    frames.sw_format = AV_PIX_FMT_NV12;
    frames.width = config.width;
    frames.height = config.height;
    frames.initial_pool_size = qsv_surfaces;
    if (const int result = av_hwframe_ctx_init(pool.get()); result < 0) {
        error = "no QSV NV12 surfaces at this size: " + av_error_text(result);
        return nullptr;
    }
    return pool;
}

// The operating system's software encoder. Where there is none, libx264 stands in if the build allows it:
// FFmpeg may have no h264_mf, and a Windows without its media features (the N editions) has no encoder
// behind it.
EncoderPtr open_mf(const EncoderConfig& config, const std::string& /*device*/, const ProbeOptions& /*probe*/,
                   std::string& error) {
    if (!x264_allowed) return open_tuned(config, "h264_mf", mf_tuning(), error);
    if (avcodec_find_encoder_by_name("h264_mf")) {
        // If this fails, a failure of libx264 below replaces its error text. When libx264 opens
        // instead, the probe report still shows the row's name, h264_mf, while the encoder's
        // name() gives libx264.
        if (EncoderPtr encoder = open_tuned(config, "h264_mf", mf_tuning(), error)) return encoder;
    }
    return open_tuned(config, "libx264", x264_tuning(), error);
}

// Constant, because a detached thread may still be choosing an encoder while the program exits.
constexpr std::array<Candidate, 4> table{{
    {"h264_nvenc", nullptr, open_nvenc},
    {"h264_amf", nullptr, open_amf},
    {"h264_qsv", nullptr, open_qsv},
    {"h264_mf", nullptr, open_mf},
}};

}  // namespace

EncoderPtr open_tuned(const EncoderConfig& config, const std::string& name, const Tuning& tuning,
                      std::string& error) {
    return FfmpegEncoder::create(config, options_for(name, tuning), error);
}

EncoderPtr open_qsv(const EncoderConfig& config, const std::string& device, const ProbeOptions& /*probe*/,
                    std::string& error) {
    // Shared, because both attempts below and the encoder that comes of them refer to the same
    // pool.
    const std::shared_ptr<AVBufferRef> surfaces = make_qsv_surfaces(config, device, error);
    if (!surfaces) return nullptr;

    const auto open = [&](bool low_power, std::string& reason) {
        ffmpeg::FfmpegEncoderOptions options = options_for("h264_qsv", qsv_tuning(low_power));
        options.frames = surfaces;
        return FfmpegEncoder::create(config, std::move(options), reason);
    };
    // Kept apart so that the low-power reason survives the second attempt and the caller gets
    // both.
    std::string low_power_error;
    std::string normal_error;
    if (EncoderPtr encoder = open(true, low_power_error)) return encoder;
    if (EncoderPtr encoder = open(false, normal_error)) return encoder;
    error = "low power: " + low_power_error + "; normal: " + normal_error;
    return nullptr;
}

}  // namespace candidates

std::span<const Candidate> encoder_candidates() {
    return candidates::table;
}

// The result points into the caller's table, so it is valid only as long as that table is.
const Candidate* find_candidate(std::string_view name, std::span<const Candidate> table) {
    const auto row = std::ranges::find(table, name, &Candidate::name);
    return row == table.end() ? nullptr : &*row;
}

std::vector<std::string> candidate_names(std::span<const Candidate> table) {
    std::vector<std::string> names;
    for (const Candidate& candidate : table) names.emplace_back(candidate.name);
    return names;
}

std::string not_offered_reason(std::string_view name) {
    return name == "libx264" ? "not in this build (GPL: dev builds only, ADR 0001)" : "not in this build";
}

}  // namespace halvorune::media
