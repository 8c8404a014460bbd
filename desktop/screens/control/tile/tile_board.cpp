#include "desktop/screens/control/tile/tile_board.h"

#include <algorithm>

namespace halvorune::desktop::control {

void TileBoard::set_channels(const Channels& channels, const TileMaker& make_tile) {
    std::vector<ChannelTile*> listed;
    for (const ChannelInfo& channel : channels) {
        ChannelTile* tile = find(channel.id);
        if (tile) tile->set_info(channel);
        listed.push_back(tile ? tile : make_tile(channel));
    }
    if (listed == tiles_) return;

    const std::vector<ChannelTile*> earlier = std::exchange(tiles_, listed);
    set_tiles({tiles_.begin(), tiles_.end()});
    for (ChannelTile* tile : earlier) {
        if (!find(tile->info().id)) delete tile;
    }
}

ChannelTile* TileBoard::find(const QString& channel_id) const {
    const auto found =
        std::ranges::find(tiles_, channel_id, [](const ChannelTile* tile) { return tile->info().id; });
    return found == tiles_.end() ? nullptr : *found;
}

Channels TileBoard::channels() const {
    Channels channels;
    for (const ChannelTile* tile : tiles_) channels.push_back(tile->info());
    return channels;
}

}  // namespace halvorune::desktop::control
