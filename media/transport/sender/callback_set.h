// Callbacks that one thread delivers and any thread subscribes to. A subscription may outlive the set, and a
// callback may end subscriptions, its own included.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/subscription.h"

namespace halvorune::media {

// Derive from it with a slot for each kind of callback, and own it through a std::shared_ptr.
class CallbackSet : public std::enable_shared_from_this<CallbackSet> {
public:
    template <typename F>
    class Slot {
        friend CallbackSet;
        std::function<F> function_;
        std::uint64_t generation_ = 0;
    };

    // Replaces the slot's function. Once the subscription has ended on a thread other than the delivering
    // one, the function is not running and will not run again.
    template <typename F>
    Subscription subscribe(Slot<F>& slot, std::function<F> function) {
        const std::scoped_lock lock(slot_mutex_);
        slot.function_.swap(function);
        return Subscription([weak = weak_from_this(), &slot, generation = ++slot.generation_] {
            if (const auto set = weak.lock()) set->unsubscribe(slot, generation);
        });
    }

    // From one thread only.
    template <typename F, typename... Arguments>
    void deliver(const Slot<F>& slot, const Arguments&... arguments) {
        owner_ = std::this_thread::get_id();
        const std::scoped_lock delivering(delivery_mutex_);
        // A copy, so that the callback may replace or end itself.
        if (const std::function<F> function = copy_of(slot)) function(arguments...);
    }

private:
    template <typename F>
    std::function<F> copy_of(const Slot<F>& slot) {
        const std::scoped_lock lock(slot_mutex_);
        return slot.function_;
    }

    template <typename F>
    void unsubscribe(Slot<F>& slot, std::uint64_t generation) {
        std::function<F> ended;  // Destroyed outside the lock: it may own another subscription.
        {
            const std::scoped_lock lock(slot_mutex_);
            if (slot.generation_ == generation) slot.function_.swap(ended);
        }
        if (owner_ != std::this_thread::get_id()) {
            const std::scoped_lock wait_for_delivery(delivery_mutex_);
        }
    }

    std::mutex delivery_mutex_;  // Taken before `slot_mutex_`.
    std::mutex slot_mutex_;
    std::atomic<std::thread::id> owner_;
};

}  // namespace halvorune::media
