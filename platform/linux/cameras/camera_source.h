// An activated virtual camera, and the count of Media Foundation's start-ups. Any thread may call either.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/linux/cameras/virtual_camera.h"
#include "platform/linux/com_object.h"
#include "platform/media_foundation.h"

namespace halvorune::platform {

// Start-ups that have not had their shutdown. Without one, nothing is listed or read.
inline constinit std::atomic<int> media_foundation_startups = 0;
// Every start-up there has been, by which tests see the platform started over and over.
inline constinit std::atomic<int> media_foundation_starts = 0;

// As on Windows, each asynchronous read holds the platform until it has been answered, and the shutdown that
// ends it waits for them, a few seconds at most.
class PlatformHolds {
public:
    void hold();
    void release(int count = 1);
    // True when none was left in time.
    bool wait_for_none(std::chrono::milliseconds longest);
    int held();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
};

// Never destroyed: a detached stream thread may release its hold while the process exits.
inline PlatformHolds& platform_holds() {
    static PlatformHolds& holds = *new PlatformHolds;
    return holds;
}

class CameraSource final : public ComObject<IMFMediaSource> {
public:
    explicit CameraSource(VirtualCamera camera) : camera_(std::move(camera)) {}

    // May be repeated.
    HRESULT Shutdown() override {
        shut_down_ = true;
        return S_OK;
    }

    bool usable() const { return !shut_down_ && media_foundation_startups > 0; }
    // As it was when it was activated.
    const VirtualCamera& camera() const { return camera_; }

private:
    const VirtualCamera camera_;
    std::atomic<bool> shut_down_ = false;
};

}  // namespace halvorune::platform
