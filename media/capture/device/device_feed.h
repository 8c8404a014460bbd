// Where a registry gets its devices. `scheme` and `key` may be called from any thread, `watch` is called
// once, and the rest runs on the registry's thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "media/capture/capture_source.h"

namespace halvorune::media::capture::device {

struct FeedDevice {
    std::string id;
    std::string instance;  // Tells apart devices with the same key; may be empty.
    std::string address;   // What the device is opened by.
    std::string name;
    std::vector<Mode> modes;
};

class DeviceFeed {
public:
    virtual ~DeviceFeed() = default;

    // Of the devices' URIs, without the colon.
    virtual std::string_view scheme() const = 0;
    // The form in which identifiers are compared.
    virtual std::string key(std::string_view id) const { return std::string(id); }
    // Calls the function, from any thread, whenever a device may have come or gone. False when it can't.
    virtual bool watch(std::function<void()> on_change) = 0;
    // May throw. `requested` is false for a listing that only follows a change.
    virtual std::vector<FeedDevice> list(bool requested) = 0;
    // Why no device can be listed at all, for the device list to say; empty while devices can be listed.
    virtual std::string unavailable() const { return {}; }
    // A device is announced before it is ready, so a change is followed by a second listing this much later.
    virtual std::chrono::milliseconds settle_delay() const { return {}; }
};

}  // namespace halvorune::media::capture::device
