// Gives each device of a listing an identifier and a name of its own. One thread at a time.
#pragma once

#include <set>
#include <utility>

#include "media/capture/device/device_feed.h"
#include "media/capture/device_monitor.h"

namespace halvorune::media::capture::device {

struct RegistryEntry {
    ListedDevice device;
    std::string address;

    bool operator==(const RegistryEntry&) const = default;
};

// It remembers which keys were ever shared, so that a device keeps its identifier when its twin is unplugged.
class DeviceNaming {
public:
    std::vector<RegistryEntry> derive_entries(const DeviceFeed& feed, std::vector<FeedDevice> devices);

private:
    using KeyAndInstance = std::pair<std::string, std::string>;

    void note_shared(const DeviceFeed& feed, const std::vector<FeedDevice>& devices);
    std::string identifier(const std::string& key, const FeedDevice& device) const;

    std::set<std::string> shared_keys_;
    std::set<KeyAndInstance> shared_pairs_;
};

}  // namespace halvorune::media::capture::device
