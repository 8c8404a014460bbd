// What lies under a tile's picture: its name and title, its actions, its figures and its error line. The
// tile gives the actions their meaning. UI thread only.
#pragma once

#include "desktop/kit/layout/flow.h"
#include "desktop/kit/messages/inline_message.h"
#include "desktop/screens/control/tile/tile_metrics.h"
#include "desktop/screens/control/tile/title_line.h"

namespace halvorune::desktop::control {

class TileFooter : public kit::Stack {
    Q_OBJECT

    // Made first, so that the widgets in them are made with their parents.
    kit::Row* main_row_;
    kit::Stack* words_;
    kit::Flow* links_;

public:
    explicit TileFooter(QWidget* parent);

    // Offers the actions that the Channel's state allows; those that write are off while it is busy.
    void show_channel(const ChannelInfo& channel, bool busy);
    void show_run_sheet(qsizetype titles);

    TitleLine* const title;
    kit::Button* const run_sheet;
    kit::Button* const add_note;
    kit::Button* const end_session;
    kit::Button* const go_live;
    kit::Button* const stop;
    TileMetrics* const metrics;
    kit::InlineMessage* const error;

private:
    void fill_main_row();
    void fill_links();

    kit::Label* name_;
    kit::Button* go_live_off_;
};

}  // namespace halvorune::desktop::control
