#include "media/capture/capture_devices.h"

#include <cstdio>
#include <system_error>

#include "media/capture/device/device_registry.h"
#include "media/capture/mf/device_feed.h"
#include "media/capture/mf/runtime.h"
#include "media/capture/mf/session.h"
#include "platform/configuration_manager.h"

namespace halvorune::media {
namespace {

using namespace capture::device;

constexpr std::chrono::seconds teardown_limit{5};

class NoDevices final : public DeviceMonitor {
public:
    std::vector<ListedDevice> devices() override { return {}; }
    Subscription on_change(std::function<void()> /*callback*/) override { return {}; }
};

// It has the real feed's scheme, so that a stored device reads as not connected.
class NoDeviceFeed final : public DeviceFeed {
public:
    explicit NoDeviceFeed(std::string reason = {}) : reason_(std::move(reason)) {}

    std::string_view scheme() const override { return capture::mf::uri_scheme; }
    bool watch(std::function<void()> /*on_change*/) override { return false; }
    std::vector<FeedDevice> list(bool /*requested*/) override { return {}; }
    std::string unavailable() const override { return reason_; }

private:
    const std::string reason_;
};

void report(const LogFunction& log, const std::string& line) {
    if (log) {
        log(line);
    } else {
        std::fprintf(stderr, "halvorune: %s\n", line.c_str());
    }
}

void report_late_teardown(const LogFunction& log) {
    report(log, "capture device scan/monitor did not close within 5 seconds; cleanup continues");
}

}  // namespace

std::shared_ptr<DeviceRegistry> CaptureDevices::registry() {
    const std::lock_guard lock(mutex_);
    if (registry_) return registry_;
    // Without Media Foundation there is nothing to list, which is said once; patterns and files still work.
    const std::string missing = enabled_ ? capture::mf::runtime_missing() : std::string();
    try {
        registry_ = enabled_ && missing.empty()
                        ? defer_registry_teardown(capture::mf::make_mf_registry(), teardown_limit,
                                                  [log = log_] { report_late_teardown(log); })
                        : std::make_shared<DeviceRegistry>(std::make_unique<NoDeviceFeed>(missing));
    } catch (const std::system_error&) {
        return nullptr;  // No thread to be had; the next call tries again.
    }
    if (!missing.empty()) {
        report(log_, missing);
    } else if (const std::string unwatched = platform::device_notifications_missing();
               enabled_ && !unwatched.empty()) {
        report(log_, unwatched);
    }
    return registry_;
}

std::unique_ptr<DeviceMonitor> CaptureDevices::monitor() {
    if (auto shared = registry()) return make_device_monitor(std::move(shared));
    return std::make_unique<NoDevices>();
}

std::unique_ptr<CaptureSource> CaptureDevices::make_source(const SourceSpec& spec) {
    if (auto source = media::make_source(spec)) return source;
    const std::optional<UriParts> uri = split_uri(spec.uri);
    if (!uri || uri->scheme != capture::mf::uri_scheme) return nullptr;

    auto shared = registry();
    if (!shared) return nullptr;
    return capture::mf::make_mf_device_source(std::move(shared), capture::mf::open_mf_reader, SourceOptions{},
                                              capture::default_pool_size);
}

}  // namespace halvorune::media
