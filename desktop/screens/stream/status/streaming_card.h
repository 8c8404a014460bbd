// The screen's page while a session runs, seen when the member has left the status view. UI thread only.
#pragma once

#include "desktop/kit/layout/page.h"
#include "desktop/screens/stream/status/sender_report.h"

namespace halvorune::desktop::stream {

class Uplink;

class StreamingCard : public kit::Page {
    Q_OBJECT

public:
    explicit StreamingCard(Uplink& uplink);

    void show_report(const SenderReport& report);

signals:
    void status_view_requested();

private:
    QWidget* make_buttons(Uplink& uplink);

    kit::Label* title_;
    kit::Label* state_;
};

}  // namespace halvorune::desktop::stream
