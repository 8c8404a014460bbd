/*
 * Supplies a device registry with the capture devices that an enumerator finds, each with its
 * modes and a readable label. A listing keys the devices by lower-case identifier, takes modes
 * from the previous listing's cache where it can and probes the rest, then replaces the cache with
 * what it has just seen. Watching for changes is passed straight to the enumerator.
 */
#include "media/capture/mf/device_feed.h"

#include "media/capture/device/mode_choice.h"

namespace halvorune::media::capture::mf {
namespace {

using device::FeedDevice;

constexpr std::chrono::seconds default_settle_delay{1};

class MfDeviceFeed final : public device::DeviceFeed {
public:
    MfDeviceFeed(std::unique_ptr<DeviceEnumerator> enumerator, std::chrono::milliseconds settle)
        : enumerator_(std::move(enumerator)), settle_(settle) {}

    std::string_view scheme() const override { return uri_scheme; }
    std::string key(std::string_view id) const override { return ascii_lower(id); }
    bool watch(std::function<void()> on_change) override { return enumerator_->watch(std::move(on_change)); }
    std::chrono::milliseconds settle_delay() const override { return settle_; }

    // Sorted by identifier. A device without modes is left out, and probed again the next time, except one
    // that the privacy settings refuse: that stays in the list, and opening it says why it won't.
    std::vector<FeedDevice> list(bool /*requested*/) override {
        // The map does the sorting, and emplace keeps the first of two devices whose identifiers
        // differ only in case.
        std::map<std::string, EnumeratedDevice> present;
        for (const EnumeratedDevice& device : enumerator_->list()) {
            if (!device.id.empty()) present.emplace(ascii_lower(device.id), device);
        }
        std::vector<FeedDevice> devices;
        // Built afresh from the devices present, so one that has gone is forgotten and gets probed
        // again if it comes back in a later listing.
        std::map<std::string, std::vector<Mode>> cache;
        for (const auto& [id, device] : present) {
            bool refused = false;
            const std::vector<Mode> modes = modes_of(id, refused);
            if (modes.empty() && !refused) continue;
            // A refusal isn't cached, so a change of the privacy settings shows at the next
            // listing. What does get cached has at least one mode, because the line above has
            // skipped the empty results.
            if (!refused) cache.emplace(id, modes);
            devices.push_back({.id = id, .address = id, .name = device_label(device, modes), .modes = modes});
        }
        mode_cache_ = std::move(cache);
        return devices;
    }

private:
    // Probing can disturb a device that is in use, so it is done once for each appearance.
    std::vector<Mode> modes_of(const std::string& id, bool& refused) {
        // A hit leaves `refused` as the caller set it, which is false.
        if (const auto cached = mode_cache_.find(id); cached != mode_cache_.end()) return cached->second;
        return enumerator_->modes(id, refused).value_or(std::vector<Mode>());
    }

    std::unique_ptr<DeviceEnumerator> enumerator_;
    std::chrono::milliseconds settle_;
    std::map<std::string, std::vector<Mode>> mode_cache_;
};

}  // namespace

std::shared_ptr<device::DeviceRegistry> make_device_registry(std::unique_ptr<DeviceEnumerator> enumerator,
                                                             std::chrono::milliseconds settle) {
    return std::make_shared<device::DeviceRegistry>(
        std::make_unique<MfDeviceFeed>(std::move(enumerator), settle));
}

std::shared_ptr<device::DeviceRegistry> make_mf_registry() {
    return make_device_registry(make_mf_enumerator(), default_settle_delay);
}

// The parts are optional except the first: a blank name is replaced by a general one, an empty
// speed name adds nothing, and without a chosen mode the label ends before the size.
std::string device_label(const EnumeratedDevice& device, std::span<const Mode> modes) {
    std::string label = trim_space(device.name);
    if (label.empty()) label = "Capture device";
    if (const std::string usb = link_speed_name(device.link_speed); !usb.empty()) label += " · " + usb;
    if (const std::optional<Mode> mode = choose_mode(modes, {})) {
        label += " · " + std::to_string(mode->width) + "×" + std::to_string(mode->height) + " at " +
                 fps_text(*mode) + " fps";
    }
    return label;
}

}  // namespace halvorune::media::capture::mf
