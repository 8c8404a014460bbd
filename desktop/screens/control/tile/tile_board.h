// The grid of tiles, one for each Channel, in the service's order. A long list gets its tiles a slice at a
// time, the first screenful at once, and the window answers while the others come. While the grid is hidden
// after it has shown, the tiles to come wait for it to show again: a tile made while hidden would be laid
// out, with all the others made meanwhile, in the turn that shows it. UI thread only.
#pragma once

#include <QHash>

#include "desktop/core/slices.h"
#include "desktop/kit/layout/tile_grid.h"
#include "desktop/screens/control/tile/channel_tile.h"

namespace halvorune::desktop::control {

class TileBoard : public kit::TileGrid {
public:
    using TileMaker = std::function<ChannelTile*(const ChannelInfo&)>;

    // The tiles are made with the body as their parent.
    explicit TileBoard(TileMaker make_tile);

    // A Channel that is still listed keeps its tile, and with it its stream and what is being typed there.
    void set_channels(const Channels& channels);

    // Every Channel listed, also those whose tiles are still to come.
    const Channels& channels() const { return listed_; }
    // Those made so far, in the list's order.
    const std::vector<ChannelTile*>& tiles() const { return tiles_; }
    // Null when there is none, or none yet.
    ChannelTile* find(const QString& channel_id) const { return index_.value(channel_id); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::size_t make_tiles(std::size_t most);
    // The tiles in the list's order, laid out again only when that changed.
    void show_tiles();

    TileMaker make_tile_;
    Channels listed_;
    std::size_t next_ = 0;  // Of `listed_`: the first that may still want its tile.
    QHash<QString, ChannelTile*> index_;
    std::vector<ChannelTile*> tiles_;
    bool hidden_ = false;  // Since it last showed.
    // A tile takes milliseconds, so the clock is read after each.
    Slices slices_{
        {.batch = 1}, [this](std::size_t most) { return make_tiles(most); }, [this] { show_tiles(); }};
};

}  // namespace halvorune::desktop::control
