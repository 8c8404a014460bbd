#include "desktop/shell/workspace/autopilot_visit.h"

#include <cmath>

#include "desktop/core/log_categories.h"
#include "desktop/core/timing.h"

namespace halvorune::desktop::shell {

AutopilotVisit::AutopilotVisit(const LaunchConfig& config, std::function<bool(const QString&)> show_screen)
    : plan_(config.autopilot.visit.value_or(LaunchConfig::AutopilotVisit())),
      show_screen_(std::move(show_screen)) {
    connect_single_shot(timer_, &timer_, [this] { step(); });
}

void AutopilotVisit::start() {
    next_ = 0;
    step_after(plan_.start_s);
}

void AutopilotVisit::step() {
    const QString& key = plan_.screens[next_++];
    step_after(plan_.every_s);  // First, since showing the screen may stop the visit.
    if (show_screen_(key)) {
        qCInfo(log_shell, "autopilot: showing %s", qUtf8Printable(key));
    } else {
        qCInfo(log_shell, "autopilot: %s isn't allowed here: skipped", qUtf8Printable(key));
    }
}

void AutopilotVisit::step_after(double seconds) {
    if (next_ >= plan_.screens.size()) return;
    constexpr double longest_ms = std::numeric_limits<int>::max();
    timer_.start(std::chrono::milliseconds(std::llround(std::min(seconds * 1000, longest_ms))));
}

}  // namespace halvorune::desktop::shell
