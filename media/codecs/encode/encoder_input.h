// Brings a captured frame to the size and format that an encoder takes, without a copy where it already
// fits. On the encoder's thread.
#pragma once

#include "media/capture/ffmpeg.h"
#include "media/capture/scaler.h"
#include "media/capture/video_frame.h"

namespace halvorune::media::ffmpeg {

class EncoderInput {
public:
    explicit EncoderInput(ImageShape shape) : shape_(shape) {}

    // A frame that the codec may keep. Throws std::invalid_argument for one that can't be taken.
    FramePtr convert(const VideoFrame& frame);
    // Likewise, but valid only while `frame` is: enough for an upload.
    FramePtr borrow(const VideoFrame& frame);

private:
    FramePtr scale(const SourceImage& source);

    ImageShape shape_;
    Scaler scaler_;
    FramePtr scaled_;
};

}  // namespace halvorune::media::ffmpeg
