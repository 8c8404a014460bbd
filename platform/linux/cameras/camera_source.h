// An activated virtual camera, and the count of Media Foundation's start-ups. Any thread may call either.
#pragma once

#include "platform/linux/cameras/virtual_camera.h"
#include "platform/linux/com_object.h"
#include "platform/media_foundation.h"

namespace halvorune::platform {

// Start-ups that have not had their shutdown. Without one, nothing is listed or read.
inline constinit std::atomic<int> media_foundation_startups = 0;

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
