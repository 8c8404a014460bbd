// Waiting for a condition that other threads bring about.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace halvorune::test {

// Generous, because a sanitized build on a busy machine must pass too; only a failing test waits it out.
inline constexpr std::chrono::milliseconds patience = std::chrono::seconds(30);

template <typename Condition>
[[nodiscard]] bool wait_until(Condition condition, std::chrono::milliseconds limit = patience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A value that threads change and wait on, in place of a semaphore, a latch or `atomic::wait`: libstdc++
// 12 can lose their wake-ups, and on MinGW, where no futex is beneath them, a waiter compares the value and
// only then takes the lock that it sleeps on, while the waker takes none, so that it may sleep for ever.
template <typename T>
class Watched {
public:
    explicit Watched(T value = {}) : value_(std::move(value)) {}

    void set(T value) {
        change([&](T& current) { current = std::move(value); });
    }

    template <typename Change>
    void change(Change change) {
        {
            const std::scoped_lock lock(mutex_);
            change(value_);
        }
        changed_.notify_all();
    }

    T get() const {
        const std::scoped_lock lock(mutex_);
        return value_;
    }

    // False when the limit came first. What the changes before wrote is seen once it returns.
    template <typename Condition>
    [[nodiscard]] bool wait(Condition condition, std::chrono::milliseconds limit = patience) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return condition(std::as_const(value_)); });
    }

    [[nodiscard]] bool wait_for(const T& wanted, std::chrono::milliseconds limit = patience) const {
        return wait([&](const T& value) { return value == wanted; }, limit);
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    T value_;
};

}  // namespace halvorune::test
