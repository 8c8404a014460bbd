#include "desktop/kit/layout/tile_grid.h"

#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/focus_chain.h"

namespace halvorune::desktop::kit {

// Laying out asks each tile its height for a width many times over: at the width of the tiles, and for the
// scroll area's hint at that of its widest tile, with and without the scroll bar. A tile's answer takes the
// whole of its layout, so each tile's answers are kept until it asks to be laid out again.
class TileGrid::Body : public QWidget {
public:
    explicit Body(const Options& options) : options_(options) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void add(QWidget* tile) {
        tiles_.emplace_back(tile);
        // A new tile may have the address of one that is gone.
        Sizes& sizes = sizes_[tile];
        if (sizes.tile == tile) return;
        sizes = {.tile = tile};
        tile->installEventFilter(this);
    }
    void clear() {
        tiles_.clear();
        sizes_.removeIf([](const auto& entry) { return entry.value().tile.isNull(); });
    }
    void remove(QWidget* tile) {
        std::erase_if(tiles_, [tile](const QWidget* held) { return !held || held == tile; });
        if (sizes_.remove(tile)) tile->removeEventFilter(this);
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

    // A tile is asked again once something in it has changed its size: the request reaches the tile before
    // the tile passes it on to the body. A hidden tile's layout settles no request, so a second change in it
    // sends none; one that changed while hidden is asked again when shown, before the body lays it out. The
    // others keep their answers, or showing the grid again would lay out every tile in one turn.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::LayoutRequest && type != QEvent::StyleChange && type != QEvent::Show)
            return false;
        const auto found = sizes_.find(watched);
        if (found == sizes_.end()) return false;
        if (type == QEvent::Show && !found->changed_hidden) return false;
        const bool hidden = found->tile && !found->tile->isVisible();
        *found = {.tile = found->tile, .changed_hidden = type != QEvent::Show && hidden};
        return false;
    }

private:
    struct Place {
        QWidget* tile;
        QRect rect;
    };

    // What a tile answered, since it last asked to be laid out again.
    struct Sizes {
        static constexpr int widths = 4;
        QPointer<QWidget> tile;
        bool changed_hidden = false;  // Since it was last shown.
        std::optional<QSize> least;
        std::array<std::pair<int, int>, widths> heights{};  // Width and height; a width of 0 is none.
        int next = 0;                                       // Of `heights`: the one to replace.
    };

    Sizes& sizes_of(const QWidget* tile) const { return sizes_[tile]; }

    QSize least_size(const QWidget* tile) const {
        std::optional<QSize>& least = sizes_of(tile).least;
        if (!least) least = tile->minimumSizeHint();
        return *least;
    }

    int height_for(const QWidget* tile, int width) const {
        Sizes& sizes = sizes_of(tile);
        for (const auto& [known, height] : sizes.heights) {
            if (known == width) return height;
        }
        const int height = preferred_height(tile, width);
        sizes.heights[sizes.next] = {width, height};
        sizes.next = (sizes.next + 1) % Sizes::widths;
        return height;
    }

    std::vector<Place> visible_tiles() const {
        std::vector<Place> places;
        for (QWidget* tile : tiles_) {
            if (tile && !tile->isHidden()) places.push_back({tile});
        }
        return places;
    }

    int least_tile_width() const {
        int width = std::max(options_.min_tile_width, 1);
        for (const Place& place : visible_tiles()) width = std::max(width, least_size(place.tile).width());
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
                height =
                    std::max({height, height_for(place.tile, tile_width), least_size(place.tile).height()});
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
    mutable QHash<const QObject*, Sizes> sizes_;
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
    std::erase(chained_, tile);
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
    std::vector<QWidget*> tiles(chained_.begin(), chained_.end());
    std::erase(tiles, nullptr);
    tiles.push_back(tile);
    chain_tiles(tiles);
    refresh();
}

void TileGrid::set_tiles(const std::vector<QWidget*>& tiles) {
    body_->clear();
    for (QWidget* tile : tiles) {
        if (tile->parentWidget() != body_) tile->setParent(body_);
        body_->add(tile);
        tile->show();
    }
    chain_tiles(tiles);
    refresh();
}

// A tile made after the window has shown would come last for Tab, after all that stands beside the grid. From
// the first tile whose place has changed, they go where they stand.
void TileGrid::chain_tiles(const std::vector<QWidget*>& tiles) {
    std::erase(chained_, nullptr);
    const auto same = [](const QWidget* tile, const QPointer<QWidget>& chained) { return tile == chained; };
    const auto first = std::ranges::mismatch(tiles, chained_, same).in1;
    const std::vector<QWidget*> rest(first, tiles.end());
    if (first == tiles.begin()) {
        chain_before(body_, rest);
    } else if (!rest.empty()) {
        chain_after(*(first - 1), rest);
    }
    chained_.assign(tiles.begin(), tiles.end());
}

void TileGrid::refresh() {
    setWidgetResizable(true);  // Has the area size the body again, at once.
    body_->reflow();
    updateGeometry();
}

}  // namespace halvorune::desktop::kit
