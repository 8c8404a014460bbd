// The process's one device registry, made on first need, and the monitors and sources that share it. Any
// thread may call it.
#pragma once

#include <memory>
#include <mutex>

#include "base/log_function.h"
#include "media/capture/capture_source.h"
#include "media/capture/device_monitor.h"

namespace halvorune::media {

namespace capture::device {
class DeviceRegistry;
}

class CaptureDevices {
public:
    // When not enabled, the system is never asked for devices and none is listed. The log may be empty; a
    // detached thread may call it for some seconds after the last user of the registry has gone.
    CaptureDevices(bool enabled, LogFunction log) : enabled_(enabled), log_(std::move(log)) {}

    // Never null.
    std::unique_ptr<DeviceMonitor> monitor();
    // An unopened source for "pattern:", "file:" and "mf:"; null for any other URI.
    std::unique_ptr<CaptureSource> make_source(const SourceSpec& spec);

private:
    // Null when it can't be made now.
    std::shared_ptr<capture::device::DeviceRegistry> registry();

    const bool enabled_;
    const LogFunction log_;
    std::mutex mutex_;
    std::shared_ptr<capture::device::DeviceRegistry> registry_;
};

}  // namespace halvorune::media
