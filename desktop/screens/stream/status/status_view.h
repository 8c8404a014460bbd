// The view that fills the window while a session runs, to be read from across a room. UI thread only.
#pragma once

#include <optional>

#include "desktop/kit/status/status_surface.h"
#include "desktop/screens/stream/status/sender_report.h"

namespace halvorune::desktop::kit {
class InlineMessage;
}

namespace halvorune::desktop::stream {

class GoLiveForm;
class Uplink;

class StatusView : public kit::StatusSurface {
    Q_OBJECT

public:
    // `presenter` is the one that the sender draws on, and outlives the view.
    StatusView(Uplink& uplink, media::Presenter& presenter, QWidget* parent);

    // Cheap when nothing has changed.
    void show_report(const SenderReport& report, const QString& email);

    GoLiveForm& go_live_form() const { return *go_live_form_; }

signals:
    void exit_requested();

protected:
    // The view covers widgets that would otherwise still take keys, so it holds the focus while it shows.
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void connect_messages(const Uplink& uplink);
    void show_metrics(const std::vector<StatusMetric>& items);

    kit::InlineMessage* message_;
    GoLiveForm* go_live_form_;
    QStringList metric_captions_;
    std::optional<media::SenderState> shown_state_;
};

}  // namespace halvorune::desktop::stream
