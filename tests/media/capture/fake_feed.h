// A device feed that lists what the test gives it.
#pragma once

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "media/capture/device/device_feed.h"

namespace halvorune::test {

// A listing may run on another thread while the test changes the devices, so the mutex guards
// them. The counter and the flag are atomic, so a test can use them without it.
class FakeFeed final : public media::capture::device::DeviceFeed {
public:
    using Devices = std::vector<media::capture::device::FeedDevice>;

    explicit FakeFeed(Devices devices = {}, std::chrono::milliseconds settle = {})
        : devices_(std::move(devices)), settle_(settle) {}

    std::string_view scheme() const override { return "mf"; }
    std::chrono::milliseconds settle_delay() const override { return settle_; }

    // Has to be called before change_to(), which calls the function stored here.
    bool watch(std::function<void()> on_change) override {
        on_change_ = std::move(on_change);
        return true;
    }

    Devices list(bool /*requested*/) override {
        // Counted before the lock, so a listing that is held up or throws counts too.
        ++listings;
        const std::lock_guard lock(mutex);
        if (broken) throw std::runtime_error("no devices today");
        return devices_;
    }

    void change_to(Devices devices) {
        {
            const std::lock_guard lock(mutex);
            devices_ = std::move(devices);
        }
        // Called with the mutex released, so that a callback that lists at once doesn't block on
        // it.
        on_change_();
    }

    std::mutex mutex;  // Holding it holds a listing up.
    std::atomic<int> listings = 0;
    std::atomic<bool> broken = false;

private:
    Devices devices_;
    std::chrono::milliseconds settle_;
    std::function<void()> on_change_;
};

}  // namespace halvorune::test
