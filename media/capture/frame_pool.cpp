/*
 * Lays out NV12 pictures in a single allocation each and recycles them by reference count. A
 * layout sizes the pool's buffers, acquire picks one that nobody else holds, and make_video_frame
 * wraps it once it has been filled. The frame's owner carries the reference, so dropping the last
 * copy is itself what returns the buffer, without any call to the pool.
 */
#include "media/capture/frame_pool.h"

#include <limits>
#include <new>
#include <stdexcept>

namespace halvorune::media::capture {
namespace {

constexpr int row_alignment = 64;
constexpr std::align_val_t buffer_alignment{4096};
// Vectorised converters work in whole registers, and may run this far past the end of the last row.
constexpr std::size_t overrun_bytes = 64;

}  // namespace

Nv12Layout nv12_layout(int width, int height) {
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
        throw std::invalid_argument("capture: NV12 needs an even, positive width and height");
    }
    // Rounding up adds as much as 63 to the width, so this bound keeps the sum below from
    // overflowing an int.
    if (width > std::numeric_limits<int>::max() - row_alignment) throw std::bad_alloc();

    // Rounds up to a multiple of 64: 1280 stays 1280, while 1000 becomes 1063 / 64 = 16 whole
    // units, or 1024.
    const int stride = (width + row_alignment - 1) / row_alignment * row_alignment;
    const std::uint64_t luma_bytes = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
    // Chroma has half as many rows at the same stride: 1280×720 takes 921600 bytes of luma and
    // 460800 of chroma, 1382400 in all.
    return {width, height, stride, luma_bytes, luma_bytes + luma_bytes / 2};
}

Nv12Buffer::Nv12Buffer(const Nv12Layout& layout)
    : layout_(layout),
      data_(static_cast<std::uint8_t*>(operator new(layout.total_bytes + overrun_bytes, buffer_alignment))) {}

Nv12Buffer::~Nv12Buffer() {
    operator delete(data_, buffer_alignment);
}

FramePool::FramePool(const Nv12Layout& layout, int count) {
    if (count <= 0) throw std::invalid_argument("capture: a frame pool needs at least one buffer");
    buffers_.resize(static_cast<std::size_t>(count));
    for (auto& buffer : buffers_) buffer = std::make_shared<Nv12Buffer>(layout);
}

std::shared_ptr<Nv12Buffer> FramePool::acquire() {
    for (std::size_t step = 0; step < buffers_.size(); ++step) {
        const std::size_t index = (cursor_ + step) % buffers_.size();
        // A count of one means that the pool holds the sole reference. Other threads can only drop
        // theirs, so a buffer seen as free stays free until this thread hands it out.
        if (buffers_[index].use_count() != 1) continue;
        // The next search starts after this buffer, so the pool is used in rotation and a buffer
        // just released isn't the first choice.
        cursor_ = (index + 1) % buffers_.size();
        return buffers_[index];
    }
    return nullptr;
}

std::shared_ptr<FramePool> make_frame_pool(const Nv12Layout& layout, int count) {
    return std::make_shared<FramePool>(layout, count);
}

VideoFrame make_video_frame(std::shared_ptr<Nv12Buffer> buffer, std::uint64_t sequence,
                            std::int64_t capture_ns) {
    // Copied, and the plane pointers taken, before the last initialiser moves the buffer away; the
    // move leaves the picture itself where it is.
    const Nv12Layout layout = buffer->layout();
    const Plane luma{buffer->luma_row(0), layout.stride};
    const Plane chroma{buffer->chroma_row(0), layout.stride};
    return {.width = layout.width,
            .height = layout.height,
            .format = PixelFormat::nv12,
            .planes = {luma, chroma},
            .bytes = layout.total_bytes,
            .capture_ns = capture_ns,
            .sequence = sequence,
            .owner = std::move(buffer)};
}

}  // namespace halvorune::media::capture
