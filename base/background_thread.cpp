#include "base/background_thread.h"

#include <list>
#include <mutex>
#include <thread>

namespace halvorune {
namespace {

class Background {
public:
    void run(std::function<void()> task) {
        std::list<Started> ended;
        std::unique_lock lock(mutex_);
        for (auto each = started_.begin(); each != started_.end();) {
            const auto next = std::next(each);
            if (each->ended) ended.splice(ended.end(), started_, each);
            each = next;
        }
        const auto own = started_.emplace(started_.end());
        try {
            own->thread = std::thread([this, own, task = std::move(task)] {
                task();
                const std::scoped_lock lock(mutex_);
                own->ended = true;
            });
        } catch (...) {
            started_.erase(own);
            throw;
        }
        lock.unlock();
        for (Started& each : ended) each.thread.join();
    }

private:
    struct Started {
        std::thread thread;
        bool ended = false;
    };

    std::mutex mutex_;
    std::list<Started> started_;
};

}  // namespace

void run_in_background(std::function<void()> task) {
    // Never destroyed: its threads may outlive the program's end.
    static Background& background = *new Background;
    background.run(std::move(task));
}

}  // namespace halvorune
