// Tiles in as many equal columns as the width allows, scrolling vertically, and Tab goes through them in
// their order also when they come after the window has shown. UI thread only.
#pragma once

#include <QPointer>
#include <QScrollArea>

#include <vector>

namespace halvorune::desktop::kit {

class TileGrid : public QScrollArea {
    Q_OBJECT

public:
    struct Options {
        int gap = 16;
        int min_tile_width = 0;
        int max_columns = 0;  // 0: no cap.
    };

    explicit TileGrid(const Options& options, QWidget* parent = nullptr);
    explicit TileGrid(QWidget* parent = nullptr);

    template <typename Widget>
    Widget* add(Widget* tile) {
        append(tile);
        return tile;
    }
    // Neither hides nor deletes the tile.
    void remove(QWidget* tile);
    // In place of all tiles, laid out once, however many there are. Those left out are neither hidden nor
    // deleted.
    void set_tiles(const std::vector<QWidget*>& tiles);
    QWidget* body() const { return widget(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    class Body;

    void append(QWidget* tile);
    void refresh();
    void chain_tiles(const std::vector<QWidget*>& tiles);

    Body* body_;
    std::vector<QPointer<QWidget>> chained_;  // In the focus chain's order, as far as it has been set.
};

}  // namespace halvorune::desktop::kit
