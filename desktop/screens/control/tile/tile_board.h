// The grid of tiles, one for each Channel, in the service's order. UI thread only.
#pragma once

#include "desktop/kit/layout/tile_grid.h"
#include "desktop/screens/control/tile/channel_tile.h"

namespace halvorune::desktop::control {

class TileBoard : public kit::TileGrid {
public:
    using TileMaker = std::function<ChannelTile*(const ChannelInfo&)>;

    // A Channel that is still listed keeps its tile, and with it its stream and what is being typed there.
    void set_channels(const Channels& channels, const TileMaker& make_tile);

    const std::vector<ChannelTile*>& tiles() const { return tiles_; }
    // Null when there is none.
    ChannelTile* find(const QString& channel_id) const;
    // As the tiles show them.
    Channels channels() const;

private:
    std::vector<ChannelTile*> tiles_;
};

}  // namespace halvorune::desktop::control
