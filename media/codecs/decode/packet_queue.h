// Carries access units to the decoder's thread, copied once into buffers that FFmpeg takes as they are.
// It is bounded, and when full drops whatever no key frame makes decodable. Any thread may call it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "base/log_function.h"
#include "media/capture/ffmpeg.h"
#include "media/transport/encoded_frame.h"

namespace halvorune::media {

struct QueuedPacket {
    BufferPtr buffer;
    std::int32_t size = 0;
    bool key = false;
    bool follows_loss = false;
    std::uint64_t sequence = 0;
    std::uint64_t capture_ns = 0;
};

class PacketQueue {
public:
    struct Popped {
        bool overflowed = false;  // Something was dropped since the last pop.
        std::optional<QueuedPacket> packet;
    };

    PacketQueue(int capacity, LogFunction log);

    void push(const EncodedFrame& frame);
    // Waits for a packet or an overflow. Nothing once the queue is closed, whatever it still holds.
    std::optional<Popped> pop();
    void close();

private:
    BufferPtr copy_to_input_buffer(const EncodedFrame& frame);
    bool make_room_for(const QueuedPacket& packet);

    const std::size_t capacity_;
    const LogFunction log_;
    std::atomic<bool> allocation_warned_ = false;

    std::mutex buffers_mutex_;
    InputBuffers buffers_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QueuedPacket> packets_;
    bool overflowed_ = false;
    bool closed_ = false;
};

}  // namespace halvorune::media
