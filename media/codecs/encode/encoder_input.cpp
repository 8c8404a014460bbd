/*
 * Turns a captured VideoFrame into an AVFrame of the encoder's size and pixel format.
 * checked_image validates the frame and lists its planes; borrow then either points an AVFrame at
 * those planes or scales them into a picture that is kept between calls. convert builds on borrow
 * and adds ownership, so that the codec may hold the result after the call.
 */
#include "media/codecs/encode/encoder_input.h"

#include <stdexcept>

namespace halvorune::media::ffmpeg {
namespace {

struct Layout {
    AVPixelFormat format;
    std::size_t planes;
};

// A format with no conversion gives AV_PIX_FMT_NONE, which checked_image rejects, and one plane,
// so that the plane check still runs first.
Layout layout_of(PixelFormat format) {
    switch (format) {
        case PixelFormat::nv12: return {AV_PIX_FMT_NV12, 2};
        case PixelFormat::yuy2: return {AV_PIX_FMT_YUYV422, 1};
        case PixelFormat::i420: return {AV_PIX_FMT_YUV420P, 3};
        case PixelFormat::bgra: return {AV_PIX_FMT_BGRA, 1};
        case PixelFormat::mjpg: break;
    }
    return {AV_PIX_FMT_NONE, 1};
}

SourceImage checked_image(const VideoFrame& frame) {
    if (frame.format == PixelFormat::mjpg) {
        throw std::invalid_argument("encode: mjpeg frames must be decoded before they're encoded");
    }
    if (frame.width <= 0 || frame.height <= 0) throw std::invalid_argument("encode: the frame has no size");

    const Layout layout = layout_of(frame.format);
    SourceImage image{.shape = {frame.width, frame.height, layout.format, frame.format == PixelFormat::bgra}};
    for (std::size_t i = 0; i < layout.planes; ++i) {
        const Plane& plane = frame.planes[i];
        if (!plane.data || plane.stride < 1)
            throw std::invalid_argument("encode: the frame is missing a plane");
        image.planes[i] = plane.data;
        image.strides[i] = plane.stride;
    }
    if (layout.format == AV_PIX_FMT_NONE)
        throw std::invalid_argument("encode: can't convert this pixel format");
    return image;
}

FramePtr describe(const SourceImage& image) {
    FramePtr frame(allocated(av_frame_alloc()));
    frame->format = image.shape.format;
    frame->width = image.shape.width;
    frame->height = image.shape.height;
    for (std::size_t i = 0; i < image.planes.size(); ++i) {
        // AVFrame has no const pointers. Nothing may write through this one: the pixels still
        // belong to the capture side.
        frame->data[i] = const_cast<std::uint8_t*>(image.planes[i]);
        frame->linesize[i] = image.strides[i];
    }
    return frame;
}

// A buffer that keeps the frame's memory out of its pool for as long as FFmpeg refers to it.
AVBufferRef* share_memory(const VideoFrame& frame) {
    using Owner = std::shared_ptr<void>;
    // FFmpeg calls this when its last reference goes. Deleting the heap-held shared_ptr then gives
    // up this hold on the frame's memory.
    const auto release = [](void* owner, std::uint8_t* /*data*/) { delete static_cast<Owner*>(owner); };

    auto* owner = new Owner(frame.owner);
    AVBufferRef* buffer = av_buffer_create(const_cast<std::uint8_t*>(frame.planes[0].data), frame.bytes,
                                           release, owner, AV_BUFFER_FLAG_READONLY);
    // av_buffer_create doesn't run the release callback when it fails, so the owner must be
    // deleted here.
    if (!buffer) delete owner;
    return allocated(buffer);
}

}  // namespace

FramePtr EncoderInput::borrow(const VideoFrame& frame) {
    const SourceImage source = checked_image(frame);
    return source.shape == shape_ ? describe(source) : scale(source);
}

FramePtr EncoderInput::convert(const VideoFrame& frame) {
    FramePtr result = borrow(frame);
    // describe leaves buf empty, whereas a scaled picture comes with counted buffers and needs no
    // further owner.
    const bool has_own_planes = result->buf[0] != nullptr;
    if (has_own_planes) return result;
    // Cloning a frame that counts no references copies its planes.
    if (!frame.owner) return FramePtr(allocated(av_frame_clone(result.get())));
    result->buf[0] = share_memory(frame);
    return result;
}

FramePtr EncoderInput::scale(const SourceImage& source) {
    if (!scaled_) scaled_ = allocate_picture(shape_.format, shape_.width, shape_.height);
    // The codec may still refer to the last picture through the clone returned below. In that case
    // this moves scaled_ to a new buffer, so scaling can't overwrite a frame that is still being
    // encoded.
    if (!scaled_ || av_frame_make_writable(scaled_.get()) < 0) throw std::bad_alloc();
    if (!scaler_.convert(source, target_image(*scaled_), {SWS_FAST_BILINEAR, SWS_CS_ITU709})) {
        throw std::runtime_error("encode: swscale can't convert this frame");
    }
    return FramePtr(allocated(av_frame_clone(scaled_.get())));
}

}  // namespace halvorune::media::ffmpeg
