// The two ways in which the registry is handed out: behind a monitor, and with its teardown deferred.

#include <future>

#include "base/background_thread.h"
#include "media/capture/device/device_registry.h"

namespace halvorune::media::capture::device {
namespace {

class RegistryMonitor final : public DeviceMonitor {
public:
    explicit RegistryMonitor(std::shared_ptr<DeviceRegistry> registry) : registry_(std::move(registry)) {}

    std::vector<ListedDevice> devices() override { return registry_->devices(first_listing_wait); }
    std::string unavailable() const override { return registry_->feed().unavailable(); }

    // The subscription keeps the registry alive, so that it may outlive the monitor.
    Subscription on_change(std::function<void()> callback) override {
        auto inner = std::make_shared<Subscription>(registry_->on_change(std::move(callback)));
        return Subscription([registry = registry_, inner] { inner->reset(); });
    }

private:
    std::shared_ptr<DeviceRegistry> registry_;
};

void release(std::shared_ptr<DeviceRegistry> registry, std::promise<void> done) {
    registry.reset();
    done.set_value();
}

void watch(std::future<void> done, std::chrono::milliseconds delay, const std::function<void()>& late) {
    if (done.wait_for(delay) != std::future_status::timeout || !late) return;
    try {
        late();
    } catch (...) {
        // Nobody is left to tell.
    }
}

void tear_down(std::shared_ptr<DeviceRegistry> registry, std::chrono::milliseconds delay,
               std::function<void()> late) noexcept {
    try {
        std::promise<void> released;
        std::future<void> done = released.get_future();
        run_in_background([registry = std::move(registry), released = std::move(released)]() mutable {
            release(std::move(registry), std::move(released));
        });
        run_in_background([done = std::move(done), delay, late = std::move(late)]() mutable {
            watch(std::move(done), delay, late);
        });
    } catch (...) {
        // Without a thread to be had, the registry goes here or goes unwatched.
    }
}

}  // namespace

std::unique_ptr<DeviceMonitor> make_device_monitor(std::shared_ptr<DeviceRegistry> registry) {
    return std::make_unique<RegistryMonitor>(std::move(registry));
}

std::shared_ptr<DeviceRegistry> defer_registry_teardown(std::shared_ptr<DeviceRegistry> registry,
                                                        std::chrono::milliseconds delay,
                                                        std::function<void()> late) {
    DeviceRegistry* const pointer = registry.get();
    if (!pointer) return nullptr;
    return {pointer,
            [registry = std::move(registry), delay, late = std::move(late)](DeviceRegistry*) mutable {
                tear_down(std::move(registry), delay, std::move(late));
            }};
}

}  // namespace halvorune::media::capture::device
