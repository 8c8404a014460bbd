// The next Broadcast's title and the Go live button, shown while the sender is ready. UI thread only.
#pragma once

#include "desktop/kit/layout/boxes.h"
#include "desktop/screens/stream/session/uplink.h"

namespace halvorune::desktop::kit {
class Button;
class Form;
class InlineMessage;
class StatusSurface;
class TextField;
}  // namespace halvorune::desktop::kit

namespace halvorune::desktop::stream {

class GoLiveForm : public kit::Stack {
    Q_OBJECT

public:
    // Its sizes follow those of `surface`, and its failures show in `message`.
    GoLiveForm(Uplink& uplink, kit::StatusSurface& surface, kit::InlineMessage* message);

    QString title() const;
    void set_title(const QString& title);
    kit::Button* end_session_button() const { return end_session_; }

    // Goes live with the title as it stands, even an empty one, and leaves judging it to the service.
    // Without a session, or while another request is out, `done` gets "busy" at once. `done` may be empty.
    void go_live_now(Uplink::Done done);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* make_title_field(kit::StatusSurface& surface);
    QWidget* make_buttons(kit::StatusSurface& surface);
    void submit();

    Uplink& uplink_;
    kit::InlineMessage* message_;
    kit::Form* form_;
    kit::TextField* title_ = nullptr;
    kit::Button* go_live_ = nullptr;
    kit::Button* end_session_ = nullptr;
    QString failure_;  // The last failure of `go_live_now`.
};

}  // namespace halvorune::desktop::stream
