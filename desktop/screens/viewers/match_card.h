// The card of the Viewer whose Watermark code was typed in full. UI thread only.
#pragma once

#include "desktop/kit/controls/button.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/panel.h"
#include "desktop/kit/text/label.h"
#include "desktop/screens/viewers/viewer.h"

namespace halvorune::desktop::viewers {

class MatchCard : public kit::Panel {
    Q_OBJECT

public:
    MatchCard();

    // Without a Viewer the card is hidden.
    void set_viewer(const std::optional<Viewer>& viewer, bool can_reactivate);

signals:
    void action_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void make_room_for_email();
    QWidget* make_person();
    QWidget* make_code_chip();

    kit::Label* email_;
    kit::Label* status_;
    kit::Label* code_;
    kit::Button* action_;
    kit::Row* row_;
    kit::Row* figures_;
};

}  // namespace halvorune::desktop::viewers
