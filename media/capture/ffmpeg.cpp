/*
 * Helpers around FFmpeg's error texts, pictures and packets. For input data, `reserve` keeps a
 * pool of large enough buffers, `copy` fills one, and `fill_packet` hands it over to a packet.
 */
#include "media/capture/ffmpeg.h"

#include <algorithm>
#include <array>
#include <limits>

namespace halvorune::media {

std::string av_error_text(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    if (av_strerror(code, text.data(), text.size()) < 0) return "error " + std::to_string(code);
    return text.data();
}

FramePtr allocate_picture(AVPixelFormat format, int width, int height) {
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Format and size must be set by now, as FFmpeg works out the planes from them; 0 leaves the
    // alignment to it.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    return frame;
}

bool InputBuffers::reserve(std::size_t bytes) {
    // Packet sizes are `int`, so data and padding together must fit in one.
    constexpr std::size_t largest_packet = std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE;
    if (bytes > largest_packet) return false;
    const std::size_t needed = bytes + AV_INPUT_BUFFER_PADDING_SIZE;
    if (needed <= size_) return true;

    // Doubling keeps slowly growing packets from replacing the pool each time.
    std::size_t size = std::max({needed, 2 * size_, least_size_});
    if (growth_ == Growth::exact) {
        if (least_size_ > largest_packet) return false;
        size = std::max(bytes, least_size_) + AV_INPUT_BUFFER_PADDING_SIZE;
    }
    // Buffers still in use outlive the old pool: FFmpeg frees it only once the last has come back.
    pool_.reset(av_buffer_pool_init(size, av_buffer_alloc));
    // Zero after a failure makes the next call try again.
    size_ = pool_ ? size : 0;
    return pool_ != nullptr;
}

BufferPtr InputBuffers::copy(ByteView bytes) {
    if (!reserve(bytes.size())) return nullptr;
    BufferPtr buffer(av_buffer_pool_get(pool_.get()));
    // Decoders may read past the data, and a reused buffer holds old bytes there, so the padding
    // is zeroed.
    if (buffer) std::fill_n(std::ranges::copy(bytes, buffer->data).out, AV_INPUT_BUFFER_PADDING_SIZE, 0);
    return buffer;
}

void fill_packet(AVPacket& packet, BufferPtr buffer, int size, bool key) {
    packet.data = buffer->data;
    packet.size = size;
    packet.flags = key ? AV_PKT_FLAG_KEY : 0;
    // Comes last, since `release` empties the pointer that `data` is read from. The packet owns
    // the buffer from here on, and must not have held one before.
    packet.buf = buffer.release();
}

}  // namespace halvorune::media
