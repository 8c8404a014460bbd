// The four figures at the foot of a tile: Viewers, their latency, the uplink and who streams. They stand
// two and two, or one above the other, where the tile is too narrow for all four on a line, so that no
// figure sets the tile's least width however many digits it has. UI thread only.
#pragma once

#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/status/indicators.h"
#include "desktop/screens/control/channels/channel_info.h"
#include "desktop/screens/control/viewers/presence.h"

namespace halvorune::desktop::control {

class TileMetrics : public kit::Grid {
    Q_OBJECT

public:
    explicit TileMetrics(QWidget* parent = nullptr);

    void update_metrics(const ChannelInfo& channel, const std::optional<ChannelPresence>& presence);

private:
    void show_uplink(const std::optional<UplinkStats>& uplink, bool live);

    kit::Label* viewers_;
    kit::Label* latency_;
    kit::SignalBars* bars_;
    kit::Label* uplink_;
    kit::Label* streamer_;
};

}  // namespace halvorune::desktop::control
