/*
 * Describes decoded frames and pool buffers as planes with a shape, and converts between them
 * through libswscale. to_nv12() chooses the method and calls convert(), which has make_context()
 * build a new context when the shapes or the method differ from the last call's. The views only
 * point at pixels, so the frame or buffer has to outlive them.
 */
#include "media/capture/scaler.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>

#include "media/capture/frame_pool.h"

namespace halvorune::media {
namespace {

AVPixelFormat plain_twin(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
        default: return format;
    }
}

template <typename Image>
Image image_of(const AVFrame& frame) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixelFormat plain = plain_twin(format);
    // Either sign is enough: a YUVJ420P frame with no range set becomes YUV420P in full range. A
    // plain format with no range set counts as limited.
    const bool full_range = frame.color_range == AVCOL_RANGE_JPEG || plain != format;

    Image image{.shape = {frame.width, frame.height, plain, full_range}};
    std::copy_n(frame.data, image.planes.size(), image.planes.begin());
    std::copy_n(frame.linesize, image.strides.size(), image.strides.begin());
    return image;
}

}  // namespace

SourceImage source_image(const AVFrame& frame) {
    return image_of<SourceImage>(frame);
}

TargetImage target_image(AVFrame& frame) {
    return image_of<TargetImage>(frame);
}

TargetImage target_image(capture::Nv12Buffer& buffer) {
    const capture::Nv12Layout& layout = buffer.layout();
    // The range flag stays false, so the output is limited range. The strides are equal because a
    // row of interleaved Cb and Cr has as many bytes as a luma row.
    return {.shape = {layout.width, layout.height, AV_PIX_FMT_NV12},
            .planes = {buffer.luma_row(0), buffer.chroma_row(0)},
            .strides = {layout.stride, layout.stride}};
}

bool Scaler::convert(const SourceImage& source, const TargetImage& target, Method method) {
    const Setup setup{source.shape, target.shape, method};
    // Pointers and strides aren't part of the setup, so another buffer of the same shape reuses
    // the context. After a failed build the context is null, and the next call tries again.
    if (!context_ || setup != setup_) {
        context_ = make_context(setup);
        setup_ = setup;
    }
    // sws_scale returns the number of rows written, so zero or less is a failure.
    return context_ && sws_scale(context_.get(), source.planes.data(), source.strides.data(), 0,
                                 source.shape.height, target.planes.data(), target.strides.data()) > 0;
}

bool Scaler::to_nv12(const SourceImage& source, capture::Nv12Buffer& buffer, int matrix) {
    const TargetImage target = target_image(buffer);
    const bool same_size =
        source.shape.width == target.shape.width && source.shape.height == target.shape.height;
    // At equal sizes each luma pixel has its own counterpart, so the nearest sample will do and
    // blending would only cost time.
    return convert(source, target, {same_size ? SWS_POINT : SWS_BILINEAR, matrix});
}

// Not sws_getContext: initialising settles on a plain copy when the ranges seem equal, and a range that is
// set afterwards is then ignored.
Scaler::ContextPtr Scaler::make_context(const Setup& setup) {
    ContextPtr context(sws_alloc_context());
    if (!context) return nullptr;

    const auto set = [&](const char* key, int value) { av_opt_set_int(context.get(), key, value, 0); };
    set("srcw", setup.source.width);
    set("srch", setup.source.height);
    set("src_format", setup.source.format);
    set("src_range", setup.source.full_range);
    set("dstw", setup.target.width);
    set("dsth", setup.target.height);
    set("dst_format", setup.target.format);
    set("dst_range", setup.target.full_range);
    set("sws_flags", setup.method.algorithm);
    if (sws_init_context(context.get(), nullptr, nullptr) < 0) return nullptr;

    constexpr int unchanged = 1 << 16;  // Contrast and saturation, in 16.16 fixed point.
    // One matrix serves both sides, so between YUV formats only the range can change.
    const int* matrix = sws_getCoefficients(setup.method.matrix);
    sws_setColorspaceDetails(context.get(), matrix, setup.source.full_range, matrix, setup.target.full_range,
                             0, unchanged, unchanged);
    return context;
}

}  // namespace halvorune::media
