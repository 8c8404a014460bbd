// Turns a device's YUY2 or MJPG samples, or NV12 in full range, into NV12 in limited range, straight into the
// buffers of its own pool. One thread at a time.
#pragma once

#include "base/bytes.h"
#include "media/capture/ffmpeg.h"
#include "media/capture/frame_pool.h"
#include "media/capture/scaler.h"

namespace halvorune::media::capture::mf {

struct SampleFormat {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelFormat format = PixelFormat::nv12;
    std::int32_t stride = 0;        // Of YUY2 and NV12 samples.
    std::uint64_t sample_size = 0;  // The largest that the device announced, or 0.
    std::int32_t rows = 0;          // Of an NV12 sample's luma plane, when more than the height.
    bool full_range = false;
};

class Nv12Converter {
public:
    explicit Nv12Converter(int pool_size) : pool_size_(pool_size) {}

    // Starts over, with a new pool.
    bool configure(const SampleFormat& input, std::string& error);
    const SampleFormat& input() const { return input_; }
    // Null until `configure` has succeeded.
    const std::shared_ptr<FramePool>& pool() const { return pool_; }
    // Of each MJPG packet buffer, padding included; 0 for other formats.
    std::size_t packet_buffer_size() const { return jpeg_ ? jpeg_->buffers.buffer_size() : 0; }

    // False for a short or damaged sample, which does not affect the next.
    bool convert(ByteView sample, Nv12Buffer& buffer);

private:
    struct JpegDecoder {
        explicit JpegDecoder(std::size_t sample_size) : buffers(sample_size, InputBuffers::Growth::exact) {}

        CodecPtr codec;
        PacketPtr packet{av_packet_alloc()};
        FramePtr frame{av_frame_alloc()};
        InputBuffers buffers;  // Made anew only for a sample bigger than any before.
    };

    // Each gives the reason why it fails, or an empty text.
    std::string set_up();
    std::string open_jpeg_decoder();

    bool convert_yuy2(ByteView sample, Nv12Buffer& buffer);
    bool convert_nv12(ByteView sample, Nv12Buffer& buffer);
    bool convert_jpeg(ByteView sample, Nv12Buffer& buffer);

    int pool_size_;
    SampleFormat input_;
    Scaler scaler_;
    std::unique_ptr<JpegDecoder> jpeg_;
    std::shared_ptr<FramePool> pool_;
};

}  // namespace halvorune::media::capture::mf
