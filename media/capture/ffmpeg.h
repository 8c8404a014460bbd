// Owning handles for FFmpeg's objects, and the helpers that capture and the codecs share.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "base/bytes.h"

namespace halvorune::media {

// The deleter for FFmpeg's functions that take the address of the pointer to free.
template <auto free>
struct FreeWith {
    template <typename T>
    void operator()(T* object) const {
        free(&object);
    }
};

using FrameFree = FreeWith<av_frame_free>;
using BufferUnref = FreeWith<av_buffer_unref>;

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using BufferPtr = std::unique_ptr<AVBufferRef, BufferUnref>;
using PacketPtr = std::unique_ptr<AVPacket, FreeWith<av_packet_free>>;
using CodecPtr = std::unique_ptr<AVCodecContext, FreeWith<avcodec_free_context>>;

struct Dictionary {
    Dictionary() = default;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    ~Dictionary() { av_dict_free(&entries); }

    AVDictionary* entries = nullptr;
};

// Passes on what FFmpeg allocated, or throws std::bad_alloc.
template <typename T>
T* allocated(T* object) {
    if (!object) throw std::bad_alloc();
    return object;
}

std::string av_error_text(int code);

// A frame with planes of its own; null when there is no memory.
FramePtr allocate_picture(AVPixelFormat format, int width, int height);

// Reusable buffers with the zeroed padding that decoders read past their input. One thread at a time;
// the buffers may be released on any thread, also after the pool has gone.
class InputBuffers {
public:
    // Doubling: a new pool at least doubles the buffers and never goes below `least_size` in all. Exact:
    // a new pool's buffers take the larger of the bytes asked for and `least_size`, plus the padding.
    enum class Growth { doubling, exact };

    explicit InputBuffers(std::size_t least_size, Growth growth = Growth::doubling)
        : least_size_(least_size), growth_(growth) {}

    // Makes a new pool when the buffers can't take that many bytes.
    bool reserve(std::size_t bytes);
    // Of each buffer, padding included; 0 without a pool.
    std::size_t buffer_size() const { return size_; }
    // Null when there is no memory.
    BufferPtr copy(ByteView bytes);

private:
    std::size_t least_size_;
    Growth growth_;
    std::size_t size_ = 0;
    std::unique_ptr<AVBufferPool, FreeWith<av_buffer_pool_uninit>> pool_;
};

// Hands the buffer, whose first `size` bytes are the data, over to an empty packet.
void fill_packet(AVPacket& packet, BufferPtr buffer, int size, bool key);

// The decoder had to conceal or guess some of the picture.
inline bool is_damaged(const AVFrame& frame) {
    return frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0;
}

}  // namespace halvorune::media
