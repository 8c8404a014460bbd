// The current list of capture devices, kept by a thread of its own: it lists at the start, after each
// change, once more when changes have settled, and when a reader asks. Any thread may call it.
//
// Subscribers run on that thread. They must not release the last owner of the registry, and every
// subscription must end before the registry does.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "media/capture/device/device_naming.h"

namespace halvorune::media::capture::device {

// How long a reader waits for the very first listing.
inline constexpr std::chrono::milliseconds first_listing_wait{2000};

class DeviceRegistry {
public:
    explicit DeviceRegistry(std::unique_ptr<DeviceFeed> feed);
    // Waits for a listing in progress.
    ~DeviceRegistry();

    // Only the first listing is waited for; every later read asks for a fresh one in the background.
    std::vector<ListedDevice> devices(std::chrono::milliseconds wait);
    // The address of the device with that identifier.
    std::optional<std::string> lookup(std::string_view id) const;
    bool wait_listed(std::chrono::milliseconds wait);
    void request_refresh() { raise(refresh_requested_); }

    // Called after every listing that differs from the one before.
    Subscription on_change(std::function<void()> callback);

    const DeviceFeed& feed() const { return *feed_; }

private:
    void raise(bool& flag);
    void run();
    void scan(bool requested);
    bool publish(std::vector<RegistryEntry> entries);
    void notify();
    void unsubscribe(std::uint64_t id);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool listed_ = false;
    bool refresh_requested_ = false;
    bool change_pending_ = false;
    bool stopping_ = false;
    std::vector<RegistryEntry> entries_;

    DeviceNaming naming_;

    std::mutex dispatch_mutex_;  // Held for a whole pass over the subscribers.
    std::mutex subscribers_mutex_;
    std::uint64_t next_id_ = 0;
    std::map<std::uint64_t, std::function<void()>> subscribers_;

    // After the locks, so that it goes before them, also when the worker fails to start: until it has gone
    // it may report a change.
    std::unique_ptr<DeviceFeed> feed_;
    std::thread worker_;
};

std::unique_ptr<DeviceMonitor> make_device_monitor(std::shared_ptr<DeviceRegistry> registry);

// A handle whose last release never waits: a driver can hold a listing up for long, so the registry is
// destroyed on a detached thread. Another calls `late` if that has taken longer than `delay`.
std::shared_ptr<DeviceRegistry> defer_registry_teardown(std::shared_ptr<DeviceRegistry> registry,
                                                        std::chrono::milliseconds delay,
                                                        std::function<void()> late);

}  // namespace halvorune::media::capture::device
