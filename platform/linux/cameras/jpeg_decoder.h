// What the system's MJPEG decoder gives a source reader that may convert: NV12 or YUY2 in full range, with
// padded rows, and NV12 in whole macroblocks, its height rounded up to 16. One thread at a time.
#pragma once

#include <memory>
#include <span>

#include "platform/linux/cameras/colour_bars.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVCodecContext;
struct AVFrame;
struct SwsContext;

namespace halvorune::platform {

// Of the decoded luma plane.
int decoded_rows(const GUID& output, int height);

class JpegDecoder {
public:
    JpegDecoder(const GUID& output, int width, int height);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Empty bytes when the picture doesn't decode.
    CameraPicture decode(std::span<const std::uint8_t> jpeg);

private:
    bool open();
    bool open_scaler(AVPixelFormat decoded);
    bool decode_into(std::span<const std::uint8_t> jpeg, AVFrame& frame);

    GUID output_;
    int width_;
    int height_;
    AVCodecContext* codec_ = nullptr;
    SwsContext* scaler_ = nullptr;
};

}  // namespace halvorune::platform
