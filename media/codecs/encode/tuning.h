// Each encoder's own settings for low delay at a constant bit rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/codecs/encoder.h"

struct AVCodecContext;

namespace halvorune::media::candidates {

struct Tuning {
    struct Option {
        std::string key;
        std::string value;
        bool required = true;  // Otherwise an FFmpeg that is too old to know it may go without.
    };

    // Sets the encoder's private options in order. Throws std::runtime_error at one that it won't take.
    static void apply(AVCodecContext& context, const std::vector<Option>& options);

    std::vector<Option> options;
    std::int32_t headroom_bps = 0;
    bool bitrate_can_change = false;
    bool low_delay = false;
};

Tuning nvenc_tuning();
Tuning amf_tuning(const EncoderConfig& config);
Tuning qsv_tuning(bool low_power);
Tuning mf_tuning();
Tuning x264_tuning();

}  // namespace halvorune::media::candidates
