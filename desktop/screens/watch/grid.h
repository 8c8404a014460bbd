// Where the tiles go: at most two columns and two rows, as large as 16:9 pictures allow.
#pragma once

#include <QRect>

#include <functional>
#include <vector>

namespace halvorune::desktop::watch {

struct GridTile {
    bool has_note = false;
    std::function<int(int width)> height_for;
};

// One rectangle for each tile. In too small an area the tiles overflow rather than collapse.
std::vector<QRect> lay_out_grid(QSize area, const std::vector<GridTile>& tiles);

// The least height in which the tiles fit at their narrowest: in one row where `width` holds them side by
// side, else in rows of two, each as tall as its tallest tile.
int least_grid_height(int width, const std::vector<GridTile>& tiles);

}  // namespace halvorune::desktop::watch
