#include "media/capture/mf/runtime.h"

#include <mutex>

#include "media/capture/mf/text.h"
#include "platform/media_foundation.h"

namespace halvorune::media::capture::mf {

class Runtime {
public:
    Runtime() = default;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime() {
        if (started_) MFShutdown();
    }

    bool start(std::string& error) {
        started_ = join_com_apartment(error) &&
                   succeeded(MFStartup(MF_VERSION, MFSTARTUP_LITE), "can't start Media Foundation", error);
        return started_;
    }

private:
    bool started_ = false;
};

bool join_com_apartment(std::string& error) {
    // Never given back, so that every thread of ours may use COM until the process ends.
    static const HRESULT apartment = [] {
        CO_MTA_USAGE_COOKIE cookie{};
        return CoIncrementMTAUsage(&cookie);
    }();
    return succeeded(apartment, "can't start COM's multithreaded apartment", error);
}

std::string runtime_missing() {
    return platform::media_foundation_missing();
}

std::shared_ptr<Runtime> acquire_runtime(std::string& error) {
    struct Shared {
        std::mutex mutex;
        std::weak_ptr<Runtime> current;
    };
    // Never destroyed: detached threads may still open or list devices while the program exits.
    static Shared& shared = *new Shared;

    const std::lock_guard lock(shared.mutex);
    if (auto running = shared.current.lock()) return running;
    auto runtime = std::make_shared<Runtime>();
    if (!runtime->start(error)) return nullptr;
    shared.current = runtime;
    return runtime;
}

}  // namespace halvorune::media::capture::mf
