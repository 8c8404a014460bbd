// Reports cameras that come and go by looking at their folder a few times a second. Unlike a watch on it,
// that also works for a folder that is made, replaced or mounted later.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/configuration_manager.h"
#include "platform/linux/cameras/virtual_camera.h"

using namespace halvorune::platform;

struct CM_NOTIFICATION {
public:
    // An empty folder name has nothing to watch, and costs no thread.
    CM_NOTIFICATION(std::filesystem::path folder, void* context, PCM_NOTIFY_CALLBACK callback)
        : folder_(std::move(folder)), context_(context), callback_(callback), known_(list_cameras(folder_)) {
        if (!folder_.empty()) thread_ = std::thread([this] { run(); });
    }
    ~CM_NOTIFICATION() {
        {
            const std::scoped_lock lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    using Cameras = std::vector<VirtualCamera>;

    static constexpr std::chrono::milliseconds interval{200};

    // Not a stop token's wait: ending it can wait on libstdc++'s semaphore, which may miss its wake-up.
    void run() {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, interval, [this] { return stopping_; })) {
            const Cameras before = std::exchange(known_, list_cameras(folder_));
            report(CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, before, known_);
            report(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, known_, before);
        }
    }

    void report(CM_NOTIFY_ACTION action, const Cameras& cameras, const Cameras& except) {
        for (const VirtualCamera& camera : cameras) {
            if (std::ranges::find(except, camera) == except.end())
                callback_(this, context_, action, nullptr, 0);
        }
    }

    const std::filesystem::path folder_;
    void* const context_;
    const PCM_NOTIFY_CALLBACK callback_;
    Cameras known_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

CONFIGRET CM_Register_Notification(CM_NOTIFY_FILTER* filter, void* context, PCM_NOTIFY_CALLBACK callback,
                                   HCMNOTIFICATION* notification) {
    const bool for_cameras = filter->u.DeviceInterface.ClassGuid == KSCATEGORY_VIDEO_CAMERA;
    try {
        *notification = new CM_NOTIFICATION(for_cameras ? camera_folder() : "", context, callback);
    } catch (const std::system_error&) {
        return CR_FAILURE;
    }
    return CR_SUCCESS;
}

CONFIGRET CM_Unregister_Notification(HCMNOTIFICATION notification) {
    delete notification;
    return CR_SUCCESS;
}

std::string halvorune::platform::device_notifications_missing() {
    return {};
}
