#include "desktop/services/ui_dispatcher.h"

#include <QObject>

#include <deque>
#include <mutex>
#include <utility>

namespace halvorune::desktop {

struct UiDispatcher::Core {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    QObject* receiver = new QObject;  // Null once the dispatcher is gone.
    int running = 0;                  // UI thread only; above 1 under a nested event loop.

    void drain_one() {
        std::unique_lock lock(mutex);
        if (queue.empty()) return;
        const auto task = std::move(queue.front());
        queue.pop_front();
        lock.unlock();

        ++running;
        task();
        --running;
    }
};

UiDispatcher::UiDispatcher() : core_(std::make_shared<Core>()) {}

UiDispatcher::~UiDispatcher() {
    std::unique_lock lock(core_->mutex);
    QObject* const receiver = std::exchange(core_->receiver, nullptr);
    const auto unrun = std::exchange(core_->queue, {});
    lock.unlock();

    if (core_->running > 0) {
        receiver->deleteLater();
    } else {
        delete receiver;
    }
}

void UiDispatcher::Poster::post_task(std::function<void()> task) const {
    if (!core_ || !task) return;
    // Under the lock, so that the receiver cannot be deleted between the test and the call.
    const std::scoped_lock lock(core_->mutex);
    if (!core_->receiver) return;
    core_->queue.push_back(std::move(task));
    QMetaObject::invokeMethod(
        core_->receiver, [core = core_] { core->drain_one(); }, Qt::QueuedConnection);
}

}  // namespace halvorune::desktop
