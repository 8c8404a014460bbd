/*
 * Turns one listing from the feed into registry entries. The whole listing is first searched for
 * keys that several devices share, then each device gets its identifier, and last its display
 * name. Keys once found shared stay on record in the object, so an identifier depends on earlier
 * listings too.
 */
#include "media/capture/device/device_naming.h"

#include <map>

namespace halvorune::media::capture::device {

std::vector<RegistryEntry> DeviceNaming::derive_entries(const DeviceFeed& feed,
                                                        std::vector<FeedDevice> devices) {
    // Must come before the loop: otherwise the first of two twins would still get the bare key.
    note_shared(feed, devices);

    std::vector<RegistryEntry> entries;
    std::set<std::string> used_ids;
    std::map<std::string, int> namesakes;
    for (FeedDevice& device : devices) {
        const std::string key = feed.key(device.id);
        const std::string id = identifier(key, device);
        // Comes before the namesakes are counted, so a device left out uses up no number.
        if (key.empty() || !used_ids.insert(id).second) continue;

        // Three devices named "Cam" become "Cam", "Cam (#2)" and "Cam (#3)".
        if (const int number = ++namesakes[device.name]; number > 1)
            device.name += " (#" + std::to_string(number) + ")";
        entries.push_back({.device = {.id = id,
                                      .name = std::move(device.name),
                                      .uri = std::string(feed.scheme()) + ":" + id,
                                      .modes = std::move(device.modes)},
                           .address = std::move(device.address)});
    }
    return entries;
}

void DeviceNaming::note_shared(const DeviceFeed& feed, const std::vector<FeedDevice>& devices) {
    std::set<std::string> keys;
    std::set<KeyAndInstance> pairs;
    for (const FeedDevice& device : devices) {
        const std::string key = feed.key(device.id);
        if (!keys.insert(key).second) shared_keys_.insert(key);
        if (!pairs.emplace(key, device.instance).second) shared_pairs_.emplace(key, device.instance);
    }
}

std::string DeviceNaming::identifier(const std::string& key, const FeedDevice& device) const {
    if (!shared_keys_.contains(key)) return key;
    // Twins with key "k" and instances "1" and "2" become "k@1" and "k@2"; if both say "1", their
    // addresses tell them apart.
    const bool instance_tells = !device.instance.empty() && !shared_pairs_.contains({key, device.instance});
    return key + "@" + (instance_tells ? device.instance : device.address);
}

}  // namespace halvorune::media::capture::device
