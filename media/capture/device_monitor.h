// How the desktop sees the capture devices: a list, and word that it has changed. Any thread may call it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/subscription.h"
#include "media/capture/capture_source.h"

namespace halvorune::media {

struct ListedDevice {
    std::string id;    // Stable from one run to the next.
    std::string name;  // Unique within one list.
    std::string uri;   // Opens the device.
    std::vector<Mode> modes;

    bool operator==(const ListedDevice&) const = default;
};

class DeviceMonitor {
public:
    virtual ~DeviceMonitor() = default;

    // Blocks for up to two seconds until the devices have first been listed, so not for the UI thread.
    virtual std::vector<ListedDevice> devices() = 0;

    // Why the list is empty and stays so, in words for the user; empty while devices can be listed.
    virtual std::string unavailable() const { return {}; }

    // The callback runs on the registry's thread. Ending the subscription from another thread waits for a
    // running call. It may outlive the monitor.
    virtual Subscription on_change(std::function<void()> callback) = 0;
};

}  // namespace halvorune::media
