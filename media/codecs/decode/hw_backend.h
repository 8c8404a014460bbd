// All that the decoder knows of hardware decoding. `open` runs on the thread that makes the decoder, the
// rest on the decoder's own.
#pragma once

#include "media/capture/ffmpeg.h"
#include "media/codecs/decoder.h"

namespace halvorune::media {

struct HwDevice {
    BufferPtr device;         // FFmpeg's device context; null on failure.
    std::string name;         // The decoder's name while it uses this device.
    bool cpu_copies = false;  // The presenter can't draw this device's textures.
    std::string note;         // Why it failed, or why copies are needed.
};

struct HandOver {
    FramePtr frame;    // Now holds the decoded frame's surface; null on failure.
    std::string note;  // Why it failed, unless that was only for want of memory.
};

class HwBackend {
public:
    virtual ~HwBackend() = default;

    // For messages.
    virtual const char* name() const = 0;
    virtual HwDevice open() = 0;
    // Of the frames that the hardware decodes.
    virtual AVPixelFormat pixel_format() const = 0;
    // Points the picture at the frame's surface. A failure leaves both as they were.
    virtual HandOver hand_over(AVFrame& frame, Picture& picture) = 0;
};

// Null where the platform has no hardware decoding.
std::unique_ptr<HwBackend> make_hw_backend(const DecoderConfig& config);

}  // namespace halvorune::media
