// An engine's own thread: it runs posted tasks one after another, and a periodic tick between them. What
// only the worker touches needs no lock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace halvorune::media {

class Worker {
    struct Queue;

public:
    using Task = std::function<void()>;

    // Posts from any thread. What is posted once its Scope or the worker has gone is dropped.
    class Poster {
    public:
        void post(Task task) const;

    private:
        friend class Worker;

        std::weak_ptr<Queue> queue_;
        std::weak_ptr<void> scope_;
    };

    // A member of an object that lives and dies on the worker, so that no late task reaches that object.
    class Scope {
    public:
        explicit Scope(const Worker& worker);
        const Poster& poster() const { return poster_; }

    private:
        std::shared_ptr<void> alive_ = std::make_shared<bool>();
        Poster poster_;
    };

    Worker();
    // Runs what has been posted, then joins the thread.
    ~Worker();

    void post(Task task);
    // Returns when the task has run. Not from the worker itself.
    void call(const Task& task);

    // These two are for the worker's own tasks. Without a tick an idle worker sleeps.
    void start_ticking(std::chrono::milliseconds period, Task tick);
    void stop_ticking() { tick_ = nullptr; }

private:
    void run();
    Task next_task();

    const std::shared_ptr<Queue> queue_;
    Task tick_;
    std::chrono::milliseconds tick_period_{};
    std::chrono::steady_clock::time_point next_tick_;
    std::thread thread_;
};

}  // namespace halvorune::media
