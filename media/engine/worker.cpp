#include "media/engine/worker.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

namespace halvorune::media {

struct Worker::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool closed = false;

    void push(Task task) {
        const std::scoped_lock lock(mutex);
        if (closed) return;
        tasks.push_back(std::move(task));
        wake.notify_one();
    }
};

void Worker::Poster::post(Task task) const {
    const auto queue = queue_.lock();
    if (!queue) return;
    queue->push([scope = scope_, task = std::move(task)] {
        if (!scope.expired()) task();
    });
}

Worker::Scope::Scope(const Worker& worker) {
    poster_.queue_ = worker.queue_;
    poster_.scope_ = alive_;
}

Worker::Worker() : queue_(std::make_shared<Queue>()), thread_([this] { run(); }) {}

Worker::~Worker() {
    {
        const std::scoped_lock lock(queue_->mutex);
        queue_->closed = true;
    }
    queue_->wake.notify_one();
    thread_.join();
}

void Worker::post(Task task) {
    queue_->push(std::move(task));
}

void Worker::call(const Task& task) {
    const auto packaged = std::make_shared<std::packaged_task<void()>>(task);
    auto done = packaged->get_future();
    post([packaged] { (*packaged)(); });
    done.get();
}

void Worker::start_ticking(std::chrono::milliseconds period, Task tick) {
    tick_ = std::move(tick);
    tick_period_ = period;
    next_tick_ = std::chrono::steady_clock::now() + period;
}

void Worker::run() {
    while (const Task task = next_task()) task();
}

Worker::Task Worker::next_task() {
    Queue& queue = *queue_;
    std::unique_lock lock(queue.mutex);
    const auto has_work = [&] { return queue.closed || !queue.tasks.empty(); };
    if (!tick_) {
        queue.wake.wait(lock, has_work);
    } else if (!queue.wake.wait_until(lock, next_tick_, has_work)) {
        next_tick_ = std::chrono::steady_clock::now() + tick_period_;
        return tick_;
    }
    if (queue.tasks.empty()) return nullptr;
    Task task = std::move(queue.tasks.front());
    queue.tasks.pop_front();
    return task;
}

}  // namespace halvorune::media
