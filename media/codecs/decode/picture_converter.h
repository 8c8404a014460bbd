// Brings a decoded frame to what a presenter takes in memory: NV12 or I420, in limited range. On the
// decoder's thread.
#pragma once

#include "media/capture/ffmpeg.h"
#include "media/capture/scaler.h"
#include "media/capture/video_frame.h"

namespace halvorune::media {

struct Conversion {
    enum class Outcome : std::uint8_t {
        as_is,
        copied,     // Through the range tables.
        converted,  // By libswscale.
        no_converter,
        no_memory,
        transfer_failed,
    };

    Outcome outcome = Outcome::as_is;
    FramePtr frame;  // Null on failure.
    int error = 0;   // FFmpeg's, of a failed transfer.
};

class PictureConverter {
public:
    Conversion copy_hardware(const AVFrame& frame, bool to_limited);
    // Takes the frame's planes over when they need no change.
    Conversion convert_software(AVFrame& frame, bool to_limited);

private:
    Conversion to_i420(const AVFrame& frame, bool to_limited);

    Scaler scaler_;
};

}  // namespace halvorune::media
