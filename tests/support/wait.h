// Waiting for a condition that other threads bring about.
#pragma once

#include <chrono>
#include <thread>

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

}  // namespace halvorune::test
