// The handle of a callback registration; the registration ends with it.
#pragma once

#include <functional>
#include <utility>

namespace halvorune {

// The cancel function runs once, on the thread that ends the handle, which therefore waits for whatever
// that function waits for.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    ~Subscription() { reset(); }

    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }

    void reset() {
        if (const auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }

    explicit operator bool() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

}  // namespace halvorune
