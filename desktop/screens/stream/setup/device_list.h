// The capture devices, listed on a pool thread because listing can block. UI thread only.
#pragma once

#include <QObject>

#include <memory>
#include <vector>

#include "desktop/services/ui_dispatcher.h"
#include "media/capture/device_monitor.h"

namespace halvorune::desktop::stream {

class DeviceList : public QObject {
    Q_OBJECT

public:
    // Starts the first listing. Without a monitor there are no devices.
    explicit DeviceList(std::unique_ptr<media::DeviceMonitor> monitor);

    // However often this is called during a listing, one more follows it.
    void refresh();

    const std::vector<media::ListedDevice>& devices() const { return listing_; }
    bool loaded() const { return loaded_; }
    // Why no device can ever be listed here; empty while devices can be.
    QString unavailable() const;

signals:
    void changed();

private:
    void take_listing(std::vector<media::ListedDevice> listing);

    UiDispatcher dispatcher_;
    std::shared_ptr<media::DeviceMonitor> monitor_;  // Shared with a listing, which may outlive this.
    Subscription monitor_subscription_;
    std::vector<media::ListedDevice> listing_;
    bool loaded_;
    bool listing_running_ = false;
    bool listing_again_ = false;
};

}  // namespace halvorune::desktop::stream
