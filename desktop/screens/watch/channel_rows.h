// The rows and cards in which Channels are listed. UI thread only.
#pragma once

#include "desktop/kit/layout/panel.h"
#include "desktop/screens/watch/channel.h"

namespace halvorune::desktop::kit {
class CheckBox;
}

namespace halvorune::desktop::watch {

// A live Channel that can be ticked, by a click anywhere in the row.
class LiveRow : public kit::Panel {
public:
    struct Look {
        bool ticked = false;
        bool disabled = false;
        bool waiting = false;  // For the Broadcast's signal.
    };

    LiveRow(const Channel& channel, Look look);

    kit::CheckBox* check_box() const { return check_box_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    kit::CheckBox* check_box_;
};

QWidget* make_caption(const QString& text, QMargins margins);
QWidget* make_up_next_row(const Channel& channel);
QWidget* make_up_next_card(const Channel& channel);
QWidget* make_offline_row(const Channel& channel);

}  // namespace halvorune::desktop::watch
