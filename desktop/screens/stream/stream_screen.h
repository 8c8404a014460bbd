// The screen on which a member goes live. It owns the parts, chooses which view shows, and polls the sender:
// the engine sends no events, so everything shown about it comes from that poll. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "desktop/screens/stream/session/uplink.h"
#include "desktop/screens/stream/setup/local_preview.h"
#include "desktop/screens/stream/timing.h"
#include "desktop/shell/screen.h"

class QStackedWidget;

namespace halvorune::desktop::stream {

class Autopilot;
class SetupView;
class StatusView;
class StreamingCard;
struct SenderReport;

class StreamScreen : public QWidget {
    Q_OBJECT

public:
    StreamScreen(AppContext& context, const Timing& timing, QWidget* parent);
    ~StreamScreen() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void connect_parts();
    void on_session_began();
    void on_session_ended();

    void open_status_view();
    void exit_status_view();

    void refresh_status();
    SenderReport make_report(const ActiveSession& session) const;
    void log_state_change(const media::SenderStatus& status);
    void update_leave_warning();

    AppContext& context_;
    // Each of these uses only what stands above it, and is destroyed before that.
    std::unique_ptr<media::Presenter> preview_presenter_;
    std::unique_ptr<media::Presenter> sender_presenter_;
    LocalPreview preview_;
    Sender sender_;
    StreamApi api_;
    ChannelList channels_;
    Uplink uplink_;

    QStackedWidget* views_;
    SetupView* setup_;
    StreamingCard* card_;
    QPointer<StatusView> status_view_;  // A child of the window once it has been shown.
    bool status_view_open_ = false;     // Stays true while another screen is showing.

    std::unique_ptr<Autopilot> autopilot_;  // Null unless the launch configuration asks for it.
    std::optional<media::SenderState> logged_state_;
    QTimer status_timer_;
};

QWidget* make_stream_screen(AppContext& context, QWidget* parent);

}  // namespace halvorune::desktop::stream
