// What the benchmarks of screens share: a watch on how long the event loop goes without a turn, a loop that
// turns it as the program's own does, and runs that each start from a heap trimmed to what is in use.
#pragma once

#include <malloc.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <utility>
#include <vector>

#include "bench/report.h"
#include "tests/support/widgets.h"

namespace halvorune::bench {

// Measures how long the event loop goes between turns, by a timer that asks for one every millisecond.
class StallWatch {
public:
    StallWatch() {
        beat_.setTimerType(Qt::PreciseTimer);
        beat_.setInterval(1);
        QObject::connect(&beat_, &QTimer::timeout, [this] { beat(); });
    }

    void start() {
        longest_ = 0;
        last_ = std::chrono::steady_clock::now();
        beat_.start();
    }

    double stop() {
        beat();
        beat_.stop();
        return longest_;
    }

private:
    void beat() {
        longest_ = std::max(longest_, milliseconds_since(last_));
        last_ = std::chrono::steady_clock::now();
    }

    QTimer beat_;
    std::chrono::steady_clock::time_point last_;
    double longest_ = 0;
};

// Turns the event loop, as the program's own does, until the condition holds.
template <typename Condition>
void run_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    QTimer wake;  // So that the deadline is seen while nothing happens.
    wake.start(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) qFatal("the screen never showed");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Until what `work` did has been laid out and painted.
template <typename Work>
double time_of(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    test::settle();
    return milliseconds_since(start);
}

// The heap that one side leaves is not the other's to pay for: a screen's run frees some hundreds of
// megabytes, of which glibc hands part back to the system, and the side that came next paid for it (up to
// 1.5 times as long, most in the first rounds). Each side starts from a heap trimmed to what is in use, with
// nothing left for the event loop to do.
template <typename Run>
auto from_a_trimmed_heap(Run run) {
    test::settle();
    malloc_trim(0);
    return run();
}

// Runs of our screen and of its plain reference, by turns, so that a change in the machine's load falls on
// both alike. Each side's first run in the process pays for what it alone uses, the caches of its widgets'
// styles and texts among them, so neither is counted.
template <typename Times, typename Ours, typename Plain>
std::pair<std::vector<Times>, std::vector<Times>> by_turns(int rounds, Ours run_ours, Plain run_plain) {
    run_ours();
    run_plain();
    std::vector<Times> ours, plain;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) ours.push_back(run_ours());
        plain.push_back(run_plain());
        if (round % 2 == 1) ours.push_back(run_ours());
    }
    return {std::move(ours), std::move(plain)};
}

// One figure of each run.
template <typename Times>
std::vector<double> of(const std::vector<Times>& runs, double Times::*part) {
    std::vector<double> values;
    for (const Times& run : runs) values.push_back(run.*part);
    return values;
}

}  // namespace halvorune::bench
