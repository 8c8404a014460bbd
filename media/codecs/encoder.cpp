/*
 * Checks an encoder's settings, turns the GOP length from seconds into whole frames, and matches
 * encoder names against a fixed list.
 */
#include "media/codecs/encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace halvorune::media {

void EncoderConfig::validate() const {
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
        throw std::invalid_argument("encode: the size must be positive and even (4:2:0)");
    }
    if (fps_num <= 0 || fps_den <= 0) throw std::invalid_argument("encode: no frame rate");
    if (bitrate_bps <= 0) throw std::invalid_argument("encode: no bitrate");
    // Written as a negation so that NaN, for which > is false, is refused too.
    if (!(gop_seconds > 0)) throw std::invalid_argument("encode: the GOP must be positive");
    if (slices < 1) throw std::invalid_argument("encode: at least one slice");
}

int EncoderConfig::gop_frames() const {
    // 30000/1001 frames per second over 2 seconds make 59.94, which rounds to 60.
    const double frames = std::round(static_cast<double>(fps_num) / fps_den * gop_seconds);
    // Clamped before the cast, which is undefined for a double beyond the range of int.
    return static_cast<int>(std::clamp<double>(frames, 1, std::numeric_limits<int>::max()));
}

bool known_encoder_name(std::string_view name) {
    constexpr std::array<std::string_view, 6> names{"h264_nvenc", "h264_amf", "h264_qsv",
                                                    "h264_vaapi", "h264_mf",  "libx264"};
    return std::ranges::find(names, name) != names.end();
}

}  // namespace halvorune::media
