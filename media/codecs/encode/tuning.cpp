#include "media/codecs/encode/tuning.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <stdexcept>

#include "media/capture/ffmpeg.h"

namespace halvorune::media::candidates {
namespace {

// Not required: apply goes on without the option if the encoder lacks it. A value that a present
// option refuses still throws.
Tuning::Option if_known(std::string key, std::string value) {
    return {std::move(key), std::move(value), false};
}

}  // namespace

void Tuning::apply(AVCodecContext& context, const std::vector<Option>& options) {
    const std::string encoder = context.codec ? context.codec->name : "the encoder";
    for (const Option& option : options) {
        // A context without private data has no options at all, so it is treated like one that
        // lacks this option.
        const int result = context.priv_data
                               ? av_opt_set(context.priv_data, option.key.c_str(), option.value.c_str(), 0)
                               : AVERROR_OPTION_NOT_FOUND;
        if (result == AVERROR_OPTION_NOT_FOUND && !option.required) {
            av_log(&context, AV_LOG_VERBOSE,
                   "halvorune: %s has no option %s, so it isn't set (older FFmpeg)\n", encoder.c_str(),
                   option.key.c_str());
        } else if (result < 0) {
            throw std::runtime_error(encoder + " won't take " + option.key + "=" + option.value + ": " +
                                     av_error_text(result));
        }
    }
}

// Option names are matched exactly and differ between encoders: forced-idr here, forced_idr for
// Quick Sync.
Tuning nvenc_tuning() {
    return {.options = {{"preset", "p1"},
                        {"tune", "ull"},
                        {"zerolatency", "1"},
                        {"delay", "0"},
                        {"rc", "cbr"},
                        if_known("cbr_padding", "0"),
                        {"rc-lookahead", "0"},
                        if_known("multipass", "qres"),
                        {"forced-idr", "1"},
                        {"a53cc", "0"},
                        if_known("udu_sei", "0")},
            .bitrate_can_change = true};
}

// Header spacing follows the GOP up to a limit: a GOP of 120 frames gives 120, one of 3000 gives
// 1000.
Tuning amf_tuning(const EncoderConfig& config) {
    constexpr int widest_header_spacing = 1000;
    return {.options = {
                {"usage", "ultralowlatency"},
                {"quality", "speed"},
                if_known("latency", "1"),
                if_known("async_depth", "1"),
                {"preanalysis", "0"},
                {"bf", "0"},
                {"rc", "cbr"},
                {"enforce_hrd", "1"},
                {"filler_data", "0"},
                {"frame_skipping", "0"},
                if_known("forced_idr", "1"),
                {"header_spacing", std::to_string(std::min(config.gop_frames(), widest_header_spacing))}}};
}

// The headroom puts the maximum rate just above the target in low-power mode: 5,000,000 becomes
// 5,001,000. FFmpeg's Quick Sync encoder picks constant bit rate when the two are equal and
// variable when the maximum is higher, so this small gap changes the rate control mode.
Tuning qsv_tuning(bool low_power) {
    constexpr std::int32_t low_power_headroom_bps = 1000;
    return {.options = {{"low_power", low_power ? "1" : "0"},
                        {"async_depth", "1"},
                        {"look_ahead", "0"},
                        {"forced_idr", "1"},
                        {"idr_interval", "0"},
                        if_known("pic_timing_sei", "0")},
            .headroom_bps = low_power ? low_power_headroom_bps : 0};
}

// FFmpeg 5.1 neither puts Windows's encoder into its low-latency mode nor has an option for it: the
// scenario for remote displays is the nearest that it offers, and the probe allows for the frames that the
// encoder may then hold.
Tuning mf_tuning() {
    return {.options = {{"hw_encoding", "0"}, {"scenario", "display_remoting"}, {"rate_control", "cbr"}},
            .low_delay = true};
}

// One thread: more would cut each picture into as many slices, and starve some of them of bits.
Tuning x264_tuning() {
    // The zerolatency tune makes x264 split a picture into slices between its threads, hence the
    // explicit thread count.
    return {.options = {{"preset", "ultrafast"},
                        {"tune", "zerolatency"},
                        {"forced-idr", "1"},
                        {"x264-params", "threads=1"}}};
}

}  // namespace halvorune::media::candidates
