#include "desktop/screens/control/tile/tile_board.h"

namespace halvorune::desktop::control {

TileBoard::TileBoard(TileMaker make_tile) : make_tile_(std::move(make_tile)) {}

void TileBoard::set_channels(const Channels& channels) {
    listed_ = channels;
    next_ = 0;
    QHash<QString, ChannelTile*> kept;
    for (const ChannelInfo& channel : channels) {
        if (ChannelTile* tile = index_.take(channel.id)) {
            tile->set_info(channel);
            kept.insert(channel.id, tile);
        }
    }
    const QHash<QString, ChannelTile*> gone = std::exchange(index_, kept);
    show_tiles();
    for (ChannelTile* tile : gone) delete tile;
    slices_.start();
}

void TileBoard::showEvent(QShowEvent* event) {
    TileGrid::showEvent(event);
    hidden_ = false;
    // From the next turn, so that the turn that shows the screen holds no slice.
    if (next_ < listed_.size())
        QMetaObject::invokeMethod(
            this, [this] { slices_.start(); }, Qt::QueuedConnection);
}

void TileBoard::hideEvent(QHideEvent* event) {
    hidden_ = true;
    TileGrid::hideEvent(event);
}

std::size_t TileBoard::make_tiles(std::size_t most) {
    if (hidden_) return 0;
    for (std::size_t made = 0; next_ < listed_.size() && made < most; ++next_) {
        const ChannelInfo& channel = listed_[next_];
        if (index_.contains(channel.id)) continue;
        ChannelTile* tile = make_tile_(channel);
        // Polished and laid out here, where the slice's clock sees it: that takes far longer than the making.
        // Also where the screen has never shown, or every tile would be polished in the turn that shows it.
        tile->show();
        tile->ensurePolished();
        index_.insert(channel.id, tile);
        ++made;
    }
    return listed_.size() - static_cast<std::size_t>(index_.size());
}

void TileBoard::show_tiles() {
    std::vector<ChannelTile*> shown;
    for (const ChannelInfo& channel : listed_) {
        if (ChannelTile* tile = find(channel.id)) shown.push_back(tile);
    }
    if (shown == tiles_) return;
    tiles_ = std::move(shown);
    set_tiles({tiles_.begin(), tiles_.end()});
}

}  // namespace halvorune::desktop::control
