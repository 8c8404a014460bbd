// --self-test: proves on this machine, without a device, a network or a member, that the window opens and
// that video is presented independently of the UI thread. For the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>

namespace halvorune::desktop {

class Shell;

struct SelfTestOptions {
    std::uint64_t frames = 30;                   // To wait for,
    std::chrono::milliseconds block{200};        // before the UI thread is blocked for this long.
    std::chrono::milliseconds deadline{10'000};  // For those frames.
};

// Writes a line for each check, and gives the exit code. Without a shell, its checks are left out.
int run_self_test(std::ostream& out, const SelfTestOptions& options, Shell* shell);

}  // namespace halvorune::desktop
