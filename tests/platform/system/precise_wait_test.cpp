// Waits that keep a frame rate's cadence, and that another thread cuts short.

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "platform/timer.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace halvorune::platform {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Never early, and each wait ends. How late it ends on a quiet machine (Windows's plain waits end up to
// 15.6 ms late, most of a frame at 60 a second) is timing, which the benchmarks measure.
TEST(PreciseWait, EndsWhenDueAtTheCadenceOfSixtyFramesASecond) {
    constexpr auto interval = std::chrono::nanoseconds(1s) / 60;
    PreciseWait wait;
    std::vector<Steady::duration> lateness;
    Steady::time_point due = Steady::now();
    for (int frame = 0; frame < 30; ++frame) {
        due += interval;
        ASSERT_TRUE(wait.wait_until(due));
        lateness.push_back(Steady::now() - due);
    }
    EXPECT_GE(*std::ranges::min_element(lateness), Steady::duration::zero());
}

TEST(PreciseWait, IsCutShortFromAnotherThreadUntilReset) {
    PreciseWait wait;
    std::thread cutter([&] {
        std::this_thread::sleep_for(20ms);
        wait.cut_short();
    });
    EXPECT_FALSE(wait.wait_until(Steady::now() + 1h));
    cutter.join();
    EXPECT_FALSE(wait.wait_until(Steady::now() + 1h));
    wait.reset();
    EXPECT_TRUE(wait.wait_until(Steady::now() + 1ms));
    EXPECT_TRUE(wait.wait_until(Steady::now() - 1ms));
}

#ifdef _WIN32
// A sender minimised on battery would otherwise run on the efficient cores. Wine has no
// GetProcessInformation, and Windows before 11 doesn't answer it for throttling.
TEST(FullPaceHold, ExemptsTheProcessFromThrottlingUntilTheLastHoldEnds) {
    using Ask = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
    // Through a pointer to no particular function, which any function pointer converts to and from.
    const auto ask = reinterpret_cast<Ask>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetProcessInformation")));
    const auto exempt = [ask] {
        PROCESS_POWER_THROTTLING_STATE state{.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION};
        if (!ask(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state)) return -1;
        return (state.ControlMask & PROCESS_POWER_THROTTLING_EXECUTION_SPEED) &&
                       !(state.StateMask & PROCESS_POWER_THROTTLING_EXECUTION_SPEED)
                   ? 1
                   : 0;
    };
    if (!ask || exempt() < 0) GTEST_SKIP() << "this system tells no process its throttling";
    EXPECT_EQ(exempt(), 0);
    auto first = std::make_unique<FullPaceHold>();
    {
        const FullPaceHold second;
        EXPECT_EQ(exempt(), 1);
    }
    EXPECT_EQ(exempt(), 1);
    first.reset();
    EXPECT_EQ(exempt(), 0);
}
#endif

}  // namespace
}  // namespace halvorune::platform
