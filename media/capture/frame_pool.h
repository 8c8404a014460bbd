// The fixed set of NV12 buffers that a source fills, so that no picture memory is allocated per frame.
//
// Only the producing thread acquires and writes buffers. A buffer is free again when the last frame that
// shares it has gone, on whatever thread, and it outlives the pool until then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/capture/video_frame.h"

namespace halvorune::media::capture {

inline constexpr int default_pool_size = 6;

struct Nv12Layout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;       // Of both planes.
    std::uint64_t luma_bytes = 0;  // Also where the chroma plane starts.
    std::uint64_t total_bytes = 0;
};

// Throws std::invalid_argument unless both are even and positive.
Nv12Layout nv12_layout(int width, int height);

class Nv12Buffer {
public:
    explicit Nv12Buffer(const Nv12Layout& layout);
    Nv12Buffer(const Nv12Buffer&) = delete;
    Nv12Buffer& operator=(const Nv12Buffer&) = delete;
    ~Nv12Buffer();

    const Nv12Layout& layout() const { return layout_; }
    std::uint8_t* luma_row(int row) { return data_ + std::ptrdiff_t{row} * layout_.stride; }
    std::uint8_t* chroma_row(int row) { return luma_row(row) + layout_.luma_bytes; }

private:
    Nv12Layout layout_;
    std::uint8_t* data_;
};

class FramePool {
public:
    // Throws std::invalid_argument unless the count is positive.
    FramePool(const Nv12Layout& layout, int count);

    // Null while every buffer is in use.
    std::shared_ptr<Nv12Buffer> acquire();

private:
    std::vector<std::shared_ptr<Nv12Buffer>> buffers_;
    std::size_t cursor_ = 0;
};

std::shared_ptr<FramePool> make_frame_pool(const Nv12Layout& layout, int count);

VideoFrame make_video_frame(std::shared_ptr<Nv12Buffer> buffer, std::uint64_t sequence,
                            std::int64_t capture_ns);

}  // namespace halvorune::media::capture
