/*
 * Lists the devices off the UI thread, one listing at a time, and folds the requests that come
 * during a listing into a single repeat.
 */
#include "desktop/screens/stream/setup/device_list.h"

#include <QThreadPool>

namespace halvorune::desktop::stream {

DeviceList::DeviceList(std::unique_ptr<media::DeviceMonitor> monitor)
    : monitor_(std::move(monitor)), loaded_(monitor_ == nullptr) {
    if (!monitor_) return;
    monitor_subscription_ = monitor_->on_change(
        [this, poster = dispatcher_.poster()] { poster.post_task([this] { refresh(); }); });
    refresh();
}

void DeviceList::refresh() {
    if (!monitor_) {
        emit changed();
    } else if (std::exchange(listing_running_, true)) {
        listing_again_ = true;
    } else {
        QThreadPool::globalInstance()->start([this, monitor = monitor_, poster = dispatcher_.poster()] {
            // devices() is called in the capture list, so on the pool thread; in the task's body
            // it would block the UI thread.
            poster.post_task([this, listing = monitor->devices()] { take_listing(listing); });
        });
    }
}

QString DeviceList::unavailable() const {
    return monitor_ ? QString::fromStdString(monitor_->unavailable()) : QString();
}

void DeviceList::take_listing(std::vector<media::ListedDevice> listing) {
    // Cleared before refresh() below, which would otherwise take the listing as still running and
    // start none.
    listing_running_ = false;
    listing_ = std::move(listing);
    loaded_ = true;
    emit changed();
    if (std::exchange(listing_again_, false)) refresh();
}

}  // namespace halvorune::desktop::stream
