// Walks through the screens that the launch configuration lists, as a member would. UI thread only.
#pragma once

#include <QTimer>

#include <functional>

#include "desktop/core/launch_config.h"

namespace halvorune::desktop::shell {

class AutopilotVisit {
public:
    // `show_screen` says whether it could.
    AutopilotVisit(const LaunchConfig& config, std::function<bool(const QString& key)> show_screen);

    // From the first screen; nothing when no visit is configured.
    void start();
    void stop() { timer_.stop(); }

private:
    void step();
    void step_after(double seconds);

    const LaunchConfig::AutopilotVisit plan_;
    std::function<bool(const QString& key)> show_screen_;
    qsizetype next_ = 0;
    QTimer timer_;
};

}  // namespace halvorune::desktop::shell
