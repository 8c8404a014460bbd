#include "base/background_thread.h"

#include <list>
#include <mutex>
#include <thread>

namespace halvorune {
namespace {

class Background {
public:
    void run(std::function<void()> task) {
        const std::scoped_lock lock(mutex_);
        const auto own = started_.emplace(started_.end());
        try {
            *own = std::thread([this, own, task = std::move(task)] {
                task();
                // Only now, when it has long begun: the lost threads were detached as they started.
                const std::scoped_lock lock(mutex_);
                own->detach();
                started_.erase(own);
            });
        } catch (...) {
            started_.erase(own);
            throw;
        }
    }

private:
    std::mutex mutex_;
    std::list<std::thread> started_;
};

}  // namespace

void run_in_background(std::function<void()> task) {
    // Never destroyed: its threads may outlive the program's end.
    static Background& background = *new Background;
    background.run(std::move(task));
}

}  // namespace halvorune
