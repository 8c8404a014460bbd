#include "desktop/kit/layout/tile_grid.h"

#include <QEvent>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <span>
#include <vector>

#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::kit {

class TileGrid::Body : public QWidget {
public:
    explicit Body(const Options& options) : options_(options) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void add(QWidget* tile) { tiles_.emplace_back(tile); }
    void clear() { tiles_.clear(); }
    void remove(QWidget* tile) {
        std::erase_if(tiles_, [tile](const QWidget* held) { return !held || held == tile; });
    }

    void reflow() {
        for (const auto& [tile, rect] : arrange(width())) tile->setGeometry(rect);
    }

    int heightForWidth(int width) const override {
        const std::vector<Place> places = arrange(width);
        return places.empty() ? 0 : places.back().rect.bottom() + 1;
    }
    QSize sizeHint() const override { return {least_tile_width(), heightForWidth(least_tile_width())}; }
    QSize minimumSizeHint() const override { return {least_tile_width(), 0}; }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) reflow();
        // A tile has changed its mind, so the scroll area must ask for the height again.
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(event);
    }

private:
    struct Place {
        QWidget* tile;
        QRect rect;
    };

    std::vector<Place> visible_tiles() const {
        std::vector<Place> places;
        for (QWidget* tile : tiles_) {
            if (tile && !tile->isHidden()) places.push_back({tile});
        }
        return places;
    }

    int least_tile_width() const {
        int width = std::max(options_.min_tile_width, 1);
        for (const Place& place : visible_tiles())
            width = std::max(width, place.tile->minimumSizeHint().width());
        return width;
    }

    std::vector<Place> arrange(int width) const {
        const int gap = options_.gap;
        const int least = least_tile_width();
        int columns = std::max((width + gap) / (least + gap), 1);
        if (options_.max_columns > 0) columns = std::min(columns, options_.max_columns);
        const int tile_width = std::max(least, (width - (columns - 1) * gap) / columns);

        std::vector<Place> places = visible_tiles();
        int top = 0;
        for (std::span rest(places); !rest.empty();) {
            const std::span row = rest.first(std::min<std::size_t>(columns, rest.size()));
            int height = 0;
            for (const Place& place : row) {
                height = std::max({height, preferred_height(place.tile, tile_width),
                                   place.tile->minimumSizeHint().height()});
            }
            for (int i = 0; i < std::ssize(row); ++i)
                row[i].rect = {i * (tile_width + gap), top, tile_width, height};
            top += height + gap;
            rest = rest.subspan(row.size());
        }
        return places;
    }

    Options options_;
    std::vector<QPointer<QWidget>> tiles_;
};

TileGrid::TileGrid(const Options& options, QWidget* parent) : QScrollArea(parent), body_(new Body(options)) {
    setObjectName("tile_grid");
    scroll_vertically(this, body_);
    // Only a window that cannot give the grid its widest tile, as on a small screen at a large scale, makes
    // it scroll sideways; cutting the tiles would hide their buttons.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

TileGrid::TileGrid(QWidget* parent) : TileGrid(Options(), parent) {}

void TileGrid::remove(QWidget* tile) {
    body_->remove(tile);
    refresh();
}

QSize TileGrid::sizeHint() const {
    return {minimumSizeHint().width(), QScrollArea::sizeHint().height()};
}

QSize TileGrid::minimumSizeHint() const {
    const int bar = verticalScrollBar()->sizeHint().width();
    return {body_->minimumSizeHint().width() + 2 * frameWidth() + bar, bar};
}

bool TileGrid::event(QEvent* event) {
    // The grid asks for the width of its widest tile.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::event(event);
}

void TileGrid::append(QWidget* tile) {
    if (tile->parentWidget() != body_) tile->setParent(body_);
    body_->add(tile);
    tile->show();
    refresh();
}

void TileGrid::set_tiles(const std::vector<QWidget*>& tiles) {
    body_->clear();
    for (QWidget* tile : tiles) {
        if (tile->parentWidget() != body_) tile->setParent(body_);
        body_->add(tile);
        tile->show();
    }
    refresh();
}

void TileGrid::refresh() {
    setWidgetResizable(true);  // Has the area size the body again, at once.
    body_->reflow();
    updateGeometry();
}

}  // namespace halvorune::desktop::kit
