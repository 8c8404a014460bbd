// What a virtual camera sees: 75 % colour bars in BT.709 that move right, in the camera's own format. One
// thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/cameras/virtual_camera.h"

struct AVCodecContext;

namespace halvorune::platform {

struct CameraPicture {
    std::vector<std::uint8_t> bytes;  // Empty when the JPEG encoder failed.
    int pitch = 0;                    // 0 for a JPEG.
    int row_bytes = 0;                // Of a row without its padding; 0 for a JPEG.
};

class ColourBars {
public:
    explicit ColourBars(const CameraMode& mode) : mode_(mode) {}

    CameraPicture draw(std::uint64_t frame);

private:
    struct EncoderFree {
        void operator()(AVCodecContext* encoder) const;
    };

    bool open_encoder();
    CameraPicture draw_jpeg(int shift);

    CameraMode mode_;
    std::unique_ptr<AVCodecContext, EncoderFree> encoder_;
};

}  // namespace halvorune::platform
