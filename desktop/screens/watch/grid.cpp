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

int tile_width(int height, int column_width, const std::vector<GridTile>& tiles) {
    if (tiles.size() == 2) return column_width;
    const int notes = rows_with_a_note(tiles);
    const int picture_width = tiles.size() == 1
                                  ? (height - chrome_of_one_row - note_in_one_row * notes) * 16 / 9
                                  : (height - chrome_of_two_rows - note_in_two_rows * notes) * 8 / 9;
    return std::clamp(frame_border + picture_width, narrowest, column_width);
}

}  // namespace

std::vector<QRect> lay_out_grid(QSize area, const std::vector<GridTile>& tiles) {
    const int count = static_cast<int>(tiles.size());
    const int columns = count == 1 ? 1 : 2;
    const int rows = (count + columns - 1) / columns;
    const int column_width = std::max((area.width() - gap * (columns + 1)) / columns, narrowest);
    const int width = tile_width(area.height(), column_width, tiles);

    std::vector<int> row_heights(rows);
    for (int i = 0; i < count; ++i) {
        row_heights[i / columns] = std::max(row_heights[i / columns], tiles[i].height_for(width));
    }
    const int total = std::accumulate(row_heights.begin(), row_heights.end(), gap * (rows - 1));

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

}  // namespace halvorune::desktop::watch
