#include "media/transport/sender/frame_counter.h"

#include <mutex>

#include "crypto/error.h"
#include "crypto/random.h"

namespace halvorune::media {

FrameCounter::FrameCounter(std::function<std::uint32_t()> epoch_source, std::uint32_t first_count)
    : epoch_source_(std::move(epoch_source)), next_count_(first_count) {}

FrameCounter::Id FrameCounter::next() {
    if (!epoch_) epoch_ = fresh_epoch();
    const Id id{*epoch_, next_count_};
    if (++next_count_ == 0) epoch_.reset();
    return id;
}

std::uint32_t FrameCounter::fresh_epoch() {
    for (;;) {
        const std::uint32_t epoch = epoch_source_();
        if (used_epochs_.insert(epoch).second) return epoch;
    }
}

std::optional<FrameCounter::Id> next_process_frame_id() {
    struct Shared {
        std::mutex mutex;
        FrameCounter counter{crypto::random_u32};
        std::optional<FrameCounter::Id> last;
        std::set<std::uint32_t> seen_epochs;

        // A repeated identifier would repeat a nonce, so none is handed out that is not newer than the last.
        bool is_new(const FrameCounter::Id& id) const {
            if (!last) return true;
            return id.epoch == last->epoch ? id.count > last->count : !seen_epochs.contains(id.epoch);
        }
    };
    // Never destroyed, because a sender on a detached thread may still be sending during exit.
    static auto* const shared = new Shared;

    const std::scoped_lock lock(shared->mutex);
    FrameCounter::Id id;
    try {
        id = shared->counter.next();
    } catch (const crypto::Error&) {
        return std::nullopt;
    }
    if (!shared->is_new(id)) return std::nullopt;
    shared->seen_epochs.insert(id.epoch);
    shared->last = id;
    return id;
}

}  // namespace halvorune::media
