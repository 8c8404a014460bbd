/*
 * Copies each frame into a buffer of its own and passes it to the one waiting in `pop`. A full
 * queue is cut back to its newest key frame, and the overflow flag tells the reader of the gap
 * with its next pop. Copying and queueing use separate mutexes, so a long copy doesn't hold up the
 * reader.
 */
#include "media/codecs/decode/packet_queue.h"

#include <algorithm>
#include <utility>

namespace halvorune::media {
namespace {

constexpr std::size_t least_buffer_size = 512 * std::size_t{1024};

}  // namespace

PacketQueue::PacketQueue(int capacity, LogFunction log)
    : capacity_(static_cast<std::size_t>(std::max(capacity, 1))),
      log_(std::move(log)),
      buffers_(least_buffer_size) {}

BufferPtr PacketQueue::copy_to_input_buffer(const EncodedFrame& frame) {
    const std::lock_guard lock(buffers_mutex_);
    return buffers_.copy(frame.data);
}

void PacketQueue::push(const EncodedFrame& frame) {
    QueuedPacket packet{.buffer = copy_to_input_buffer(frame),
                        .size = static_cast<std::int32_t>(frame.data.size()),
                        .key = frame.key,
                        .follows_loss = frame.follows_loss,
                        .sequence = frame.sequence,
                        .capture_ns = static_cast<std::uint64_t>(frame.capture_ns)};
    if (!packet.buffer) {
        if (!allocation_warned_.exchange(true)) log_("can't allocate an input buffer; dropping the frame");
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        if (closed_) return;
        // Room is made only when the queue is full. As the capacity is at least 1, `make_room_for`
        // can rely on finding a packet.
        if (packets_.size() < capacity_ || make_room_for(packet)) packets_.push_back(std::move(packet));
    }
    // Needed even if the packet was refused, since the overflow alone must wake the reader.
    changed_.notify_one();
}

// Drops everything before the newest key frame, and tells whether the new packet is then of any use.
// A key frame at the head doesn't count: keeping it would free nothing.
bool PacketQueue::make_room_for(const QueuedPacket& packet) {
    overflowed_ = true;
    auto newest_key = packets_.end() - 1;
    while (newest_key != packets_.begin() && !newest_key->key) --newest_key;

    if (packet.key || newest_key == packets_.begin()) {
        packets_.clear();
        return packet.key;
    }
    // If the queue holds delta, delta, key, delta, the first two go, and the new packet still
    // follows on from the rest.
    packets_.erase(packets_.begin(), newest_key);
    return true;
}

std::optional<PacketQueue::Popped> PacketQueue::pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || overflowed_ || !packets_.empty(); });
    if (closed_) return std::nullopt;

    // Reading the flag also clears it, so each overflow is reported once.
    Popped popped{.overflowed = std::exchange(overflowed_, false)};
    if (!packets_.empty()) {
        popped.packet = std::move(packets_.front());
        packets_.pop_front();
    }
    return popped;
}

void PacketQueue::close() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex, so that a reader between its check and its sleep can't miss the
        // wake-up.
        closed_ = true;
    }
    changed_.notify_all();
}

}  // namespace halvorune::media
