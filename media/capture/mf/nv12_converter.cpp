/*
 * Checks a sample format once in `configure`, then has one scaler write each sample of it into the
 * caller's buffer. Raw YUY2 and NV12 are described in place, by pointers into the sample, while a
 * JPEG is decoded first; whether `jpeg_` is set picks that path. `pool_` is made last, so a pool
 * stands for a finished set-up.
 */
#include "media/capture/mf/nv12_converter.h"

#include <algorithm>

namespace halvorune::media::capture::mf {
namespace {

constexpr std::size_t assumed_jpeg_size = std::size_t{1} << 20;

}  // namespace

bool Nv12Converter::configure(const SampleFormat& input, std::string& error) {
    input_ = input;
    // Both go before anything can fail, so a failed call leaves a null pool instead of buffers of
    // the former size.
    jpeg_.reset();
    pool_.reset();
    try {
        error = set_up();
        if (error.empty()) pool_ = make_frame_pool(nv12_layout(input.width, input.height), pool_size_);
    } catch (const std::exception& exception) {
        error = exception.what();
    }
    return pool_ != nullptr;
}

std::string Nv12Converter::set_up() {
    // NV12 has one chroma pair for each 2x2 pixels, so both sides must be even: 1280x720 passes,
    // 1280x721 doesn't.
    if (input_.width <= 0 || input_.height <= 0 || input_.width % 2 != 0 || input_.height % 2 != 0) {
        return "can't convert an odd size to NV12: " + std::to_string(input_.width) + "x" +
               std::to_string(input_.height);
    }
    switch (input_.format) {
        case PixelFormat::yuy2:
            // YUYV takes two bytes a pixel, so a stride of 1280 holds 640 pixels. Halving the
            // stride can't overflow as doubling the width could.
            return input_.stride / 2 < input_.width ? "the driver's YUYV rows are too short" : "";
        case PixelFormat::nv12:
            return input_.stride < input_.width ? "the driver's NV12 rows are too short" : "";
        case PixelFormat::mjpg: return open_jpeg_decoder();
        default: return "no conversion from this format";
    }
}

std::string Nv12Converter::open_jpeg_decoder() {
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!decoder) return "this FFmpeg has no MJPEG decoder";

    jpeg_ = std::make_unique<JpegDecoder>(input_.sample_size);
    jpeg_->codec.reset(avcodec_alloc_context3(decoder));
    const std::size_t largest = input_.sample_size > 0 ? input_.sample_size : assumed_jpeg_size;
    if (!jpeg_->codec || !jpeg_->packet || !jpeg_->frame || !jpeg_->buffers.reserve(largest))
        return "out of memory";

    AVCodecContext& codec = *jpeg_->codec;
    // `convert_jpeg` sends one packet and expects its picture at once; frame threading would hold
    // pictures back.
    codec.thread_count = 1;
    codec.flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Or a JPEG that the bus cut short would pass for a good picture.
    codec.err_recognition |= AV_EF_EXPLODE;
    return avcodec_open2(&codec, decoder, nullptr) < 0 ? "can't open the MJPEG decoder" : "";
}

bool Nv12Converter::convert(ByteView sample, Nv12Buffer& buffer) {
    if (jpeg_) return convert_jpeg(sample, buffer);
    return input_.format == PixelFormat::nv12 ? convert_nv12(sample, buffer) : convert_yuy2(sample, buffer);
}

bool Nv12Converter::convert_yuy2(ByteView sample, Nv12Buffer& buffer) {
    if (sample.size() < static_cast<std::size_t>(input_.stride) * input_.height) return false;
    const SourceImage image{.shape = {input_.width, input_.height, AV_PIX_FMT_YUYV422, input_.full_range},
                            .planes = {sample.data()},
                            .strides = {input_.stride}};
    return scaler_.to_nv12(image, buffer, SWS_CS_ITU601);
}

bool Nv12Converter::convert_nv12(ByteView sample, Nv12Buffer& buffer) {
    const auto stride = static_cast<std::size_t>(input_.stride);
    // The chroma starts after the decoder's rows, not the picture's: 1920x1080 in 1088 rows has it
    // at 1920 * 1088 = 2088960, and with 540 chroma rows needs 3125760 bytes.
    const auto rows = static_cast<std::size_t>(std::max(input_.rows, input_.height));
    if (sample.size() < stride * (rows + static_cast<std::size_t>(input_.height) / 2)) return false;
    const SourceImage image{.shape = {input_.width, input_.height, AV_PIX_FMT_NV12, input_.full_range},
                            .planes = {sample.data(), sample.data() + stride * rows},
                            .strides = {input_.stride, input_.stride}};
    return scaler_.to_nv12(image, buffer, SWS_CS_ITU601);
}

bool Nv12Converter::convert_jpeg(ByteView sample, Nv12Buffer& buffer) {
    // FFmpeg's decoders may read past the end of their input, hence the copy with padding. An
    // empty sample is turned away first, since an empty packet would tell the decoder that the
    // stream has ended.
    BufferPtr padded = sample.empty() ? nullptr : jpeg_->buffers.copy(sample);
    if (!padded) return false;
    fill_packet(*jpeg_->packet, std::move(padded), static_cast<int>(sample.size()), true);
    const int sent = avcodec_send_packet(jpeg_->codec.get(), jpeg_->packet.get());
    // The decoder holds its own reference to what it accepted, so the packet is emptied whether or
    // not the send worked.
    av_packet_unref(jpeg_->packet.get());

    AVFrame& frame = *jpeg_->frame;
    if (sent < 0 || avcodec_receive_frame(jpeg_->codec.get(), &frame) < 0) return false;
    const bool converted = !is_damaged(frame) && scaler_.to_nv12(source_image(frame), buffer, SWS_CS_ITU601);
    av_frame_unref(&frame);
    return converted;
}

}  // namespace halvorune::media::capture::mf
