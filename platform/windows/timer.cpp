#include "platform/timer.h"

// The multimedia header needs the types of the first.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <mutex>

namespace halvorune::platform {
namespace {

// From Windows 10, version 1803; MinGW-w64 doesn't name it yet.
constexpr DWORD high_resolution_timer = 0x00000002;
constexpr std::chrono::nanoseconds timer_unit{100};

HANDLE make_timer() {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, high_resolution_timer, TIMER_ALL_ACCESS);
    if (timer) return timer;
    // An older system: an ordinary timer, as fine as the system's period.
    use_fine_timer();
    return CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

}  // namespace

// Never ended: the program wants it for as long as it runs, and Windows ends it with the process.
void use_fine_timer() {
    static const bool asked = [] { return timeBeginPeriod(1) == TIMERR_NOERROR; }();
    (void)asked;
}

namespace {

bool set_throttling(ULONG exempt) {
    PROCESS_POWER_THROTTLING_STATE state{
        .Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION, .ControlMask = exempt, .StateMask = 0};
    return SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
}

// Exempt, the process stays on the fast cores at their full speed (where it is minimised on battery Windows
// otherwise moves it to the efficient ones) and its timer stays fine. Not exempt, the system decides. Windows
// before 11 knows only the first flag, and refuses the two together.
void exempt_from_throttling(bool exempt) {
    if (!exempt) {
        set_throttling(0);
    } else if (!set_throttling(PROCESS_POWER_THROTTLING_EXECUTION_SPEED |
                               PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION)) {
        set_throttling(PROCESS_POWER_THROTTLING_EXECUTION_SPEED);
    }
}

struct Holds {
    std::mutex mutex;
    int count = 0;
};

// Never destroyed: a hold may end on a thread that outlives the program's end.
Holds& holds() {
    static Holds& shared = *new Holds;
    return shared;
}

}  // namespace

FullPaceHold::FullPaceHold() {
    use_fine_timer();
    Holds& shared = holds();
    const std::lock_guard lock(shared.mutex);
    if (shared.count++ == 0) exempt_from_throttling(true);
}

FullPaceHold::~FullPaceHold() {
    Holds& shared = holds();
    const std::lock_guard lock(shared.mutex);
    if (--shared.count == 0) exempt_from_throttling(false);
}

struct PreciseWait::State {
    HANDLE timer = make_timer();
    HANDLE cut = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // Reset by hand.

    ~State() {
        if (timer) CloseHandle(timer);
        if (cut) CloseHandle(cut);
    }
};

PreciseWait::PreciseWait() : state_(std::make_unique<State>()) {}

PreciseWait::~PreciseWait() = default;

// The timer's clock and the steady clock may disagree by a little, so the time is checked after each wait.
bool PreciseWait::wait_until(std::chrono::steady_clock::time_point due) {
    for (;;) {
        if (WaitForSingleObject(state_->cut, 0) == WAIT_OBJECT_0) return false;
        const auto left = due - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return true;

        const auto ticks = std::chrono::ceil<std::chrono::nanoseconds>(left) / timer_unit;
        const LARGE_INTEGER relative{.QuadPart = -static_cast<LONGLONG>(ticks > 0 ? ticks : 1)};
        const HANDLE handles[] = {state_->cut, state_->timer};
        if (!state_->timer || !SetWaitableTimer(state_->timer, &relative, 0, nullptr, nullptr, FALSE)) {
            // No timer: the event alone, at the system's period.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            if (WaitForSingleObject(state_->cut, static_cast<DWORD>(ms)) == WAIT_OBJECT_0) return false;
            continue;
        }
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0) return false;
    }
}

void PreciseWait::cut_short() {
    SetEvent(state_->cut);
}

void PreciseWait::reset() {
    ResetEvent(state_->cut);
}

}  // namespace halvorune::platform
