// Waits that end when they are due, to a fraction of a millisecond. Windows rounds a plain wait up to its
// timer's period, 15.6 ms unless a program asks for less, which would make 60 frames a second stutter.
#pragma once

#include <chrono>
#include <memory>

namespace halvorune::platform {

// Asks for the system's finest timer for the rest of the process's life, so that every wait of every thread
// is as fine as a millisecond. Any thread, any number of times.
void use_fine_timer();

// While one lives, the system keeps the process at full pace also when the program is minimised or hidden:
// on the fast cores at their full speed, where Windows on battery otherwise moves it to the efficient ones,
// and on the fine timer, which Windows 11 otherwise allows itself to ignore; so that a stream stays as smooth
// as in front. Any thread; holds may overlap, and the last one to end lets the system decide again.
class FullPaceHold {
public:
    FullPaceHold();
    ~FullPaceHold();
    FullPaceHold(const FullPaceHold&) = delete;
    FullPaceHold& operator=(const FullPaceHold&) = delete;
};

// One thread waits; any thread may cut the wait short.
class PreciseWait {
public:
    PreciseWait();
    ~PreciseWait();
    PreciseWait(const PreciseWait&) = delete;
    PreciseWait& operator=(const PreciseWait&) = delete;

    // True when the time has come; false when the wait was cut short, now or since the last `reset`.
    bool wait_until(std::chrono::steady_clock::time_point due);
    void cut_short();
    void reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace halvorune::platform
