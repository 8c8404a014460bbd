// Ending a sender's run can take as long as its capture device takes to close, which the UI thread must
// not wait for. For the UI thread.
#pragma once

#include <future>
#include <memory>
#include <vector>

#include "media/engine/sender_engine.h"

namespace halvorune::desktop {

class BackgroundRelease {
public:
    // The same engine, except that destroying it returns at once. It must not outlive this object.
    std::unique_ptr<media::SenderEngine> wrap(std::unique_ptr<media::SenderEngine> engine);

private:
    class Handle;

    void release(std::unique_ptr<media::SenderEngine> engine);

    std::vector<std::future<void>> pending_;  // Destroying one waits for its release.
};

}  // namespace halvorune::desktop
