#include "platform/linux/cameras/colour_bars.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <array>
#include <memory>

#include "platform/media_foundation.h"

namespace halvorune::platform {
namespace {

using Row = std::vector<std::uint8_t>;

constexpr int pixels_per_frame = 4;
constexpr int row_alignment = 128;  // Drivers pad their rows.
constexpr int jpeg_quantiser = 3;

enum Component { y, cb, cr };

constexpr std::array<std::array<int, 3>, 8> bars{{
    {180, 128, 128},  // White
    {168, 44, 136},   // Yellow
    {145, 147, 44},   // Cyan
    {133, 63, 52},    // Green
    {63, 193, 204},   // Magenta
    {51, 109, 212},   // Red
    {28, 212, 120},   // Blue
    {16, 128, 128},   // Black
}};

// Every row of a picture is the same.
struct Line {
    int width;
    int shift;

    std::uint8_t at(int x, Component component) const {
        return static_cast<std::uint8_t>(bars[(x + width - shift) % width * bars.size() / width][component]);
    }
    // As NV12 and YUY2 alternate them.
    std::uint8_t chroma_at(int x) const { return at(x & ~1, x % 2 == 0 ? cb : cr); }

    std::uint8_t full_range_at(int x, Component component) const {
        const int limited = at(x, component);
        return static_cast<std::uint8_t>(component == y ? ((limited - 16) * 255 + 109) / 219
                                                        : ((limited - 16) * 255 + 112) / 224);
    }
};

int padded(int row_bytes) {
    return (row_bytes + row_alignment - 1) / row_alignment * row_alignment;
}

void append_rows(CameraPicture& picture, const Row& row, int count) {
    for (int i = 0; i < count; ++i) picture.bytes.insert(picture.bytes.end(), row.begin(), row.end());
}

CameraPicture draw_nv12(const Line& line, int height) {
    CameraPicture picture{.pitch = padded(line.width), .row_bytes = line.width};
    Row luma(picture.pitch);
    Row chroma(picture.pitch);
    for (int x = 0; x < line.width; ++x) {
        luma[x] = line.at(x, y);
        chroma[x] = line.chroma_at(x);
    }
    picture.bytes.reserve(luma.size() * (height + (height + 1) / 2));
    append_rows(picture, luma, height);
    append_rows(picture, chroma, (height + 1) / 2);
    return picture;
}

CameraPicture draw_yuy2(const Line& line, int height) {
    CameraPicture picture{.pitch = padded(2 * line.width), .row_bytes = 2 * line.width};
    Row row;
    for (int x = 0; x < line.width; ++x) row.insert(row.end(), {line.at(x, y), line.chroma_at(x)});
    row.resize(picture.pitch);
    picture.bytes.reserve(row.size() * height);
    append_rows(picture, row, height);
    return picture;
}

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

void paint_full_range(AVFrame& frame, const Line& line) {
    for (const Component component : {y, cb, cr}) {
        const int step = component == y ? 1 : 2;
        Row row;
        for (int x = 0; x < frame.width; x += step) row.push_back(line.full_range_at(x, component));
        for (std::ptrdiff_t i = 0; i * step < frame.height; ++i) {
            std::ranges::copy(row, frame.data[component] + i * frame.linesize[component]);
        }
    }
}

}  // namespace

void ColourBars::EncoderFree::operator()(AVCodecContext* encoder) const {
    avcodec_free_context(&encoder);
}

CameraPicture ColourBars::draw(std::uint64_t frame) {
    const auto shift = static_cast<int>(frame * pixels_per_frame % static_cast<unsigned>(mode_.width));
    if (mode_.subtype == MFVideoFormat_NV12) return draw_nv12({mode_.width, shift}, mode_.height);
    if (mode_.subtype == MFVideoFormat_YUY2) return draw_yuy2({mode_.width, shift}, mode_.height);
    return encoder_ || open_encoder() ? draw_jpeg(shift) : CameraPicture();
}

bool ColourBars::open_encoder() {
    const AVCodec* mjpeg = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (mjpeg) encoder_.reset(avcodec_alloc_context3(mjpeg));
    if (!encoder_) return false;

    encoder_->width = mode_.width;
    encoder_->height = mode_.height;
    encoder_->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder_->time_base = {mode_.fps_den, mode_.fps_num};
    encoder_->qmin = encoder_->qmax = jpeg_quantiser;
    if (avcodec_open2(encoder_.get(), mjpeg, nullptr) < 0) encoder_.reset();
    return encoder_ != nullptr;
}

CameraPicture ColourBars::draw_jpeg(int shift) {
    CameraPicture picture;
    const std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!frame || !packet) return picture;

    frame->format = encoder_->pix_fmt;
    frame->width = mode_.width;
    frame->height = mode_.height;
    frame->pts = encoder_->frame_number;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return picture;
    paint_full_range(*frame, {mode_.width, shift});
    if (avcodec_send_frame(encoder_.get(), frame.get()) >= 0 &&
        avcodec_receive_packet(encoder_.get(), packet.get()) >= 0) {
        picture.bytes.assign(packet->data, packet->data + packet->size);
    }
    return picture;
}

}  // namespace halvorune::platform
