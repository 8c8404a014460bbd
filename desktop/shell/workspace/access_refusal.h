// The service can refuse a screen before the account shows why. The member then counts as deactivated for a
// while, and for longer each time that it happens again soon. UI thread only.
#pragma once

#include <QObject>

#include <optional>

#include "desktop/core/timing.h"

namespace halvorune::desktop::shell {

class AccessRefusal : public QObject {
    Q_OBJECT

public:
    using Time = std::chrono::steady_clock::time_point;

    AccessRefusal() { connect_single_shot(timer_, this, &AccessRefusal::lapsed); }

    // Gives how long the refusal will stand.
    std::chrono::milliseconds begin(Time now) {
        if (last_ && now - *last_ >= calm_period) delay_.reset();
        last_ = now;
        timer_.start(delay_.next());
        return timer_.intervalAsDuration();
    }

    bool is_pending() const { return timer_.isActive(); }
    void cancel() { timer_.stop(); }
    // The next refusal is a first one again.
    void reset() {
        cancel();
        delay_.reset();
    }

signals:
    // It is time to try again.
    void lapsed();

private:
    static constexpr std::chrono::minutes calm_period{1};

    Backoff delay_{std::chrono::seconds(1), std::chrono::seconds(30)};
    std::optional<Time> last_;
    QTimer timer_;
};

}  // namespace halvorune::desktop::shell
