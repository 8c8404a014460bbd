// Finds the capture devices that Media Foundation knows. Each call runs on its caller's thread and keeps
// no state; changes are reported on a thread of the Configuration Manager.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "media/capture/capture_source.h"
#include "media/capture/mf/usb_link.h"
#include "platform/com.h"
#include "platform/com_ptr.h"

struct IMFMediaSource;

namespace halvorune::media::capture::mf {

struct EnumeratedDevice {
    std::string id;    // The symbolic link, in lower case.
    std::string name;  // May be empty.
    LinkSpeed link_speed = LinkSpeed::unknown;
};

class DeviceEnumerator {
public:
    virtual ~DeviceEnumerator() = default;

    // Throws std::runtime_error.
    virtual std::vector<EnumeratedDevice> list() = 0;
    // Opens the device, which is slow and can disturb it. Nothing when it can't be read; `refused` tells
    // whether that was because the system's privacy settings keep us from it.
    virtual std::optional<std::vector<Mode>> modes(const std::string& id, bool& refused) = 0;
    // Call it once. False when no change will ever be reported.
    virtual bool watch(std::function<void()> on_change) = 0;
};

std::unique_ptr<DeviceEnumerator> make_mf_enumerator();

// Activates the device; the caller holds the runtime, and shuts the source down. Empty, with `error`
// filled and `failure` set where the system refused, on failure.
platform::ComPtr<IMFMediaSource> open_media_source(const std::string& link, std::string& error,
                                                   HRESULT* failure = nullptr);

// The distinct modes of an activated source, in the order of its native types. Nothing, with `error`
// filled, when they can't be read.
std::optional<std::vector<Mode>> modes_of_source(IMFMediaSource& source, std::string& error);

}  // namespace halvorune::media::capture::mf
