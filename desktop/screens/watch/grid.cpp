#include "desktop/screens/watch/grid.h"

#include <algorithm>
#include <numeric>

namespace halvorune::desktop::watch {
namespace {

constexpr int gap = 12;
constexpr int narrowest = 160;
constexpr int frame_border = 4;

// The heights that headers, margins and notes take from the pictures.
constexpr int chrome_of_one_row = 74, note_in_one_row = 56;
constexpr int chrome_of_two_rows = 136, note_in_two_rows = 72;

int rows_with_a_note(const std::vector<GridTile>& tiles) {
    int rows = 0;
    for (std::size_t first = 0; first < tiles.size(); first += 2) {
        rows += tiles[first].has_note || (first + 1 < tiles.size() && tiles[first + 1].has_note);
    }
    return rows;
}

int tile_width(int height, int columns, int column_width, const std::vector<GridTile>& tiles) {
    if (tiles.size() == 2) return column_width;
    const bool one_row = columns == static_cast<int>(tiles.size());
    const int notes = one_row ? std::ranges::any_of(tiles, &GridTile::has_note) : rows_with_a_note(tiles);
    const int picture_width = one_row ? (height - chrome_of_one_row - note_in_one_row * notes) * 16 / 9
                                      : (height - chrome_of_two_rows - note_in_two_rows * notes) * 8 / 9;
    return std::clamp(frame_border + picture_width, narrowest, column_width);
}

struct Grid {
    int columns = 0, column_width = 0, width = 0;
    std::vector<int> row_heights;
    int total = 0;
};

Grid grid_of(QSize area, const std::vector<GridTile>& tiles, int columns) {
    const int count = static_cast<int>(tiles.size());
    Grid grid{.columns = columns,
              .column_width = std::max((area.width() - gap * (columns + 1)) / columns, narrowest)};
    grid.width = tile_width(area.height(), columns, grid.column_width, tiles);
    grid.row_heights.resize((count + columns - 1) / columns);
    for (int i = 0; i < count; ++i) {
        int& row = grid.row_heights[i / columns];
        row = std::max(row, tiles[i].height_for(grid.width));
    }
    grid.total = std::accumulate(grid.row_heights.begin(), grid.row_heights.end(),
                                 gap * (static_cast<int>(grid.row_heights.size()) - 1));
    return grid;
}

bool fits_in_one_row(int count, int width) {
    return count * narrowest + (count + 1) * gap <= width;
}

}  // namespace

std::vector<QRect> lay_out_grid(QSize area, const std::vector<GridTile>& tiles) {
    const int count = static_cast<int>(tiles.size());
    if (count == 0) return {};
    Grid grid = grid_of(area, tiles, count == 1 ? 1 : 2);
    // Two rows of the narrowest tiles that run past a low area, under the notice below it, go into one
    // row where the area is wide enough for it.
    if (count > 2 && grid.total > area.height() && fits_in_one_row(count, area.width())) {
        Grid row = grid_of(area, tiles, count);
        if (row.total < grid.total) grid = std::move(row);
    }
    const int columns = grid.columns, column_width = grid.column_width, width = grid.width,
              total = grid.total;
    const std::vector<int>& row_heights = grid.row_heights;

    std::vector<QRect> places;
    // Rows that only just fit the height take less than the usual margin above them; rows that can't fit
    // keep it.
    const int room = area.height() - total;
    int top = room < 0 ? gap : std::max(room / 2, std::min(room, gap));
    for (int i = 0; i < count; ++i) {
        const int column = i % columns, height = row_heights[i / columns];
        places.emplace_back(gap + column * (column_width + gap) + (column_width - width) / 2, top, width,
                            height);
        if (column == columns - 1) top += height + gap;
    }
    return places;
}

int least_grid_height(int width, const std::vector<GridTile>& tiles) {
    const int count = static_cast<int>(tiles.size());
    if (count == 0) return 0;
    const int columns = count == 1 ? 1 : count > 2 && fits_in_one_row(count, width) ? count : 2;
    // With no height to spare the tiles are as narrow as the grid makes them. Rows that only just fit keep
    // the margin above them and none below.
    return gap + grid_of({width, 0}, tiles, columns).total;
}

}  // namespace halvorune::desktop::watch
