// The thread that answers a source reader's requests, each with the camera's next frame when that is due.
// Any thread may call it, its own included.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/linux/cameras/camera_source.h"

namespace halvorune::platform {

// What the reader's decoder makes of an MJPG mode. `grown` is raised before the first sample whose type has
// the decoder's rounded-up height, which comes with the flag that the current type changed.
struct Decoding {
    explicit Decoding(GUID output) : output(output) {}

    GUID output;
    std::atomic<bool> grown = false;
};

class CameraStream {
public:
    // Without a decoding the camera's own format is delivered.
    CameraStream(ComPtr<CameraSource> source, const CameraMode& mode,
                 ComPtr<IMFSourceReaderCallback> callback, std::shared_ptr<Decoding> decoding);
    // Waits for a running callback, unless it is called from one.
    ~CameraStream();

    void request();

private:
    class Worker;

    std::shared_ptr<Worker> worker_;  // Shared with the thread, which may outlive this.
    std::thread thread_;
};

}  // namespace halvorune::platform
