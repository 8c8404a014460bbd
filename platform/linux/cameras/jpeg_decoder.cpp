#include "platform/linux/cameras/jpeg_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

#include "platform/media_foundation.h"

namespace halvorune::platform {
namespace {

constexpr int macroblock = 16;
constexpr int row_alignment = 128;
constexpr std::uint8_t full_range_black = 0;
constexpr std::uint8_t neutral_chroma = 128;

int padded(int row_bytes) {
    return (row_bytes + row_alignment - 1) / row_alignment * row_alignment;
}

// The JPEG formats as their plain twins, whose range is given apart.
AVPixelFormat plain(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
        default: return format;
    }
}

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

}  // namespace

int decoded_rows(const GUID& output, int height) {
    return output == MFVideoFormat_NV12 ? (height + macroblock - 1) / macroblock * macroblock : height;
}

JpegDecoder::JpegDecoder(const GUID& output, int width, int height)
    : output_(output), width_(width), height_(height) {}

JpegDecoder::~JpegDecoder() {
    avcodec_free_context(&codec_);
    sws_freeContext(scaler_);
}

bool JpegDecoder::open() {
    const AVCodec* mjpeg = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    codec_ = mjpeg ? avcodec_alloc_context3(mjpeg) : nullptr;
    if (!codec_ || avcodec_open2(codec_, mjpeg, nullptr) < 0) avcodec_free_context(&codec_);
    return codec_ != nullptr;
}

// Only the range of the plain twin is told apart, so the full range is kept as it is.
bool JpegDecoder::open_scaler(AVPixelFormat decoded) {
    scaler_ = sws_alloc_context();
    const auto set = [&](const char* key, int value) { av_opt_set_int(scaler_, key, value, 0); };
    set("srcw", width_);
    set("srch", height_);
    set("src_format", plain(decoded));
    set("src_range", 1);
    set("dstw", width_);
    set("dsth", height_);
    set("dst_format", output_ == MFVideoFormat_NV12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUYV422);
    set("dst_range", 1);
    set("sws_flags", SWS_POINT);
    if (scaler_ && sws_init_context(scaler_, nullptr, nullptr) >= 0) return true;
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    return false;
}

bool JpegDecoder::decode_into(std::span<const std::uint8_t> jpeg, AVFrame& frame) {
    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet || (!codec_ && !open()) || av_new_packet(packet.get(), static_cast<int>(jpeg.size())) < 0)
        return false;
    std::ranges::copy(jpeg, packet->data);
    return avcodec_send_packet(codec_, packet.get()) >= 0 && avcodec_receive_frame(codec_, &frame) >= 0 &&
           frame.width == width_ && frame.height == height_;
}

CameraPicture JpegDecoder::decode(std::span<const std::uint8_t> jpeg) {
    const std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!frame || !decode_into(jpeg, *frame) ||
        (!scaler_ && !open_scaler(static_cast<AVPixelFormat>(frame->format)))) {
        return {};
    }
    const bool nv12 = output_ == MFVideoFormat_NV12;
    const int rows = decoded_rows(output_, height_);
    CameraPicture picture{.row_bytes = nv12 ? width_ : 2 * width_};
    picture.pitch = padded(picture.row_bytes);
    const auto pitch = static_cast<std::size_t>(picture.pitch);
    // The rows below the picture are black, which is 0 in full range.
    picture.bytes.assign(pitch * rows, full_range_black);
    if (nv12) picture.bytes.resize(pitch * (rows + rows / 2), neutral_chroma);

    std::uint8_t* const planes[] = {picture.bytes.data(), picture.bytes.data() + pitch * rows};
    const int strides[] = {picture.pitch, picture.pitch};
    if (sws_scale(scaler_, frame->data, frame->linesize, 0, height_, planes, strides) <= 0) return {};
    return picture;
}

}  // namespace halvorune::platform
