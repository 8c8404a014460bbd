// The thread that answers a source reader's requests, each with the camera's next frame when that is due.
// Any thread may call it, its own included.
#pragma once

#include <memory>
#include <thread>

#include "platform/linux/cameras/camera_source.h"

namespace halvorune::platform {

class CameraStream {
public:
    CameraStream(ComPtr<CameraSource> source, const CameraMode& mode,
                 ComPtr<IMFSourceReaderCallback> callback);
    // Waits for a running callback, unless it is called from one.
    ~CameraStream();

    void request();

private:
    class Worker;

    std::shared_ptr<Worker> worker_;  // Shared with the thread, which may outlive this.
    std::thread thread_;
};

}  // namespace halvorune::platform
