// Goes live by itself, as a local stage's launch configuration asks: it starts a session, waits until the
// sender is ready, goes live and posts a Note, all through what a member would press. It reports only in the
// log, gives up on any failure that isn't worth retrying, and never starts a second session. UI thread only.
#pragma once

#include <QPointer>

#include "desktop/core/launch_config.h"
#include "desktop/core/timing.h"
#include "desktop/screens/stream/session/uplink.h"
#include "desktop/screens/stream/timing.h"

namespace halvorune::desktop::stream {

class GoLiveForm;
class SetupView;

class Autopilot : public QObject {
    Q_OBJECT

public:
    struct Controls {
        const StreamApi& api;
        const api::Session& account;
        ChannelList& channels;
        Uplink& uplink;
        SetupView& setup;
        QPointer<GoLiveForm> go_live_form;  // Goes with the status view, which the window owns.
    };

    Autopilot(LaunchConfig::AutopilotStream settings, const Controls& controls, const Timing& timing);

    // Goes as far as it can now, without blocking.
    void step();

private:
    enum class State : std::uint8_t {
        start_session,
        wait_ready,
        go_live,
        going_live,
        note,
        posting_note,
        done
    };

    void start_session();
    void wait_ready();
    void go_live();
    void post_note();

    bool is_sender_ready() const;
    // Moves on to `next`, or tries `again` later, or gives up.
    void on_answer(const std::optional<api::ApiError>& error, State again, State next);

    LaunchConfig::AutopilotStream settings_;
    Controls controls_;
    State state_ = State::start_session;
    Backoff backoff_;
    QTimer timer_;  // Nothing moves while it runs.
};

}  // namespace halvorune::desktop::stream
