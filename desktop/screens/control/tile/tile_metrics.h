// The four figures at the foot of a tile: Viewers, their latency, the uplink and who streams. The tile's
// least width holds the four on a line with no figures in them; where the figures need more, they stand two
// and two, or one above another, so that a figure never widens the tile however many digits it has. UI
// thread only.
#pragma once

#include <array>

#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/status/indicators.h"
#include "desktop/screens/control/channels/channel_info.h"
#include "desktop/screens/control/viewers/presence.h"

namespace halvorune::desktop::control {

class TileMetrics : public kit::Grid {
    Q_OBJECT

public:
    explicit TileMetrics(QWidget* parent);

    void update_metrics(const ChannelInfo& channel, const std::optional<ChannelPresence>& presence);
    QSize minimumSizeHint() const override;

private:
    static constexpr int gap = 12;

    void show_uplink(const std::optional<UplinkStats>& uplink, bool live);

    kit::Label* viewers_;
    kit::Label* latency_;
    kit::SignalBars* bars_;
    kit::Label* uplink_;
    kit::Label* streamer_;
    std::array<QWidget*, 4> captions_{};
};

}  // namespace halvorune::desktop::control
