/*
 * A worker thread lists the devices and publishes the result under `mutex_`; readers copy from it.
 * Other threads steer the worker only by raising flags and signalling `changed_`, which also wakes
 * readers waiting for the first listing. When a listing differs, the worker calls the subscribers
 * one by one, with neither `mutex_` nor the subscribers' lock held.
 */
#include "media/capture/device/device_registry.h"

namespace halvorune::media::capture::device {

DeviceRegistry::DeviceRegistry(std::unique_ptr<DeviceFeed> feed) : feed_(std::move(feed)) {
    // The feed may report before the worker exists: the flag then simply waits for it.
    feed_->watch([this] { raise(change_pending_); });
    worker_ = std::thread(&DeviceRegistry::run, this);
}

DeviceRegistry::~DeviceRegistry() {
    raise(stopping_);
    worker_.join();
}

// The flag is set under the lock, or the worker could find it false, miss the signal and sleep on.
void DeviceRegistry::raise(bool& flag) {
    {
        const std::lock_guard lock(mutex_);
        flag = true;
    }
    changed_.notify_all();
}

std::vector<ListedDevice> DeviceRegistry::devices(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    const bool listed_before = listed_;
    changed_.wait_for(lock, wait, [this] { return listed_; });
    std::vector<ListedDevice> devices;
    for (const RegistryEntry& entry : entries_) devices.push_back(entry.device);
    lock.unlock();

    // Only after unlocking, since `raise` takes the same lock, which isn't recursive.
    if (listed_before) request_refresh();
    return devices;
}

std::optional<std::string> DeviceRegistry::lookup(std::string_view id) const {
    const std::string key = feed_->key(id);
    const std::lock_guard lock(mutex_);
    for (const RegistryEntry& entry : entries_) {
        if (entry.device.id == key) return entry.address;
    }
    return std::nullopt;
}

bool DeviceRegistry::wait_listed(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait, [this] { return listed_; });
}

void DeviceRegistry::run() {
    using Steady = std::chrono::steady_clock;
    const auto has_work = [this] { return stopping_ || refresh_requested_ || change_pending_; };
    std::optional<Steady::time_point> settled_at;

    for (bool requested = true;;) {
        scan(requested);

        std::unique_lock lock(mutex_);
        if (!settled_at) {
            changed_.wait(lock, has_work);
        } else if (!changed_.wait_until(lock, *settled_at, has_work)) {
            // Changes have settled: with no flag set, the loop goes round for one more scan. With
            // a delay of 500 ms and changes at 0 and 300 ms, quick scans run at about 0, 300 and
            // 800 ms.
            settled_at.reset();
        }
        if (stopping_) return;

        // Both flags are cleared before the scan, so a change that arrives during it causes
        // another.
        requested = std::exchange(refresh_requested_, false);
        if (std::exchange(change_pending_, false)) {
            if (const auto delay = feed_->settle_delay(); delay.count() > 0)
                settled_at = Steady::now() + delay;
        }
    }
}

void DeviceRegistry::scan(bool requested) {
    try {
        // `publish` has released `mutex_` by the time subscribers run, so they may read the list.
        if (publish(naming_.derive_entries(*feed_, feed_->list(requested)))) notify();
    } catch (...) {
        // The earlier list stands, and nobody waits any longer for the first.
        raise(listed_);
    }
}

// Tells whether the entries differ from the earlier ones.
bool DeviceRegistry::publish(std::vector<RegistryEntry> entries) {
    const std::lock_guard lock(mutex_);
    // Addresses count too: a device that has only moved to another address is a change.
    const bool differ = entries != entries_;
    entries_ = std::move(entries);
    listed_ = true;
    changed_.notify_all();
    return differ;
}

Subscription DeviceRegistry::on_change(std::function<void()> callback) {
    const std::lock_guard lock(subscribers_mutex_);
    const std::uint64_t id = next_id_++;
    subscribers_[id] = std::move(callback);
    return Subscription([this, id] { unsubscribe(id); });
}

// A callback is never destroyed under the subscribers' lock: what it owns may end another subscription.
void DeviceRegistry::unsubscribe(std::uint64_t id) {
    decltype(subscribers_)::node_type removed;
    {
        const std::lock_guard lock(subscribers_mutex_);
        removed = subscribers_.extract(id);
    }
    // On the worker this runs inside a callback, where `notify` already holds `dispatch_mutex_`:
    // locking it again would deadlock.
    if (std::this_thread::get_id() == worker_.get_id()) return;
    const std::lock_guard wait_for_running_pass(dispatch_mutex_);
}

// Each subscriber is looked up afresh, because an earlier one may have removed it.
void DeviceRegistry::notify() {
    const std::lock_guard pass(dispatch_mutex_);
    std::unique_lock lock(subscribers_mutex_);
    // Subscribers added during the pass get this number or a higher one and wait for the next
    // change, so a callback that subscribes can't prolong the pass.
    const std::uint64_t first_newcomer = next_id_;
    for (auto next = subscribers_.begin(); next != subscribers_.end() && next->first < first_newcomer;) {
        const std::uint64_t id = next->first;
        std::function<void()> callback = next->second;
        lock.unlock();
        callback();
        callback = nullptr;  // The last copy, if it has ended its own subscription.
        lock.lock();
        // The old iterator may point to a removed entry. If callback 0 removes subscriber 1, the
        // search from 0 goes on to 2.
        next = subscribers_.upper_bound(id);
    }
}

}  // namespace halvorune::media::capture::device
