#include "desktop/kit/layout/columns.h"

#include <algorithm>

namespace halvorune::desktop::kit {

FlexLayout::FlexLayout(int gap, QWidget* parent) : QLayout(parent), gap_(gap) {
    setContentsMargins({});
}

void FlexLayout::add(QWidget* widget, int basis, int grow, int max_width) {
    addChildWidget(widget);
    items_.push_back({std::make_unique<QWidgetItem>(widget), basis, std::max(grow, 0), max_width});
    invalidate();
}

void FlexLayout::addItem(QLayoutItem* item) {
    items_.push_back({std::unique_ptr<QLayoutItem>(item)});
}

QLayoutItem* FlexLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[index].item.get() : nullptr;
}

QLayoutItem* FlexLayout::takeAt(int index) {
    if (!itemAt(index)) return nullptr;
    QLayoutItem* item = items_[index].item.release();
    items_.erase(items_.begin() + index);
    return item;
}

int FlexLayout::heightForWidth(int width) const {
    int height = 0;
    for (const Place& place : arrange(width)) height = std::max(height, place.rect.y() + place.rect.height());
    return height;
}

QSize FlexLayout::sizeHint() const {
    return {natural_width(), heightForWidth(natural_width())};
}

QSize FlexLayout::minimumSize() const {
    int width = 0;
    for (const Place& place : visible_items())
        width = std::max(width, place.column->item->minimumSize().width());
    return {width, 0};
}

void FlexLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    for (const Place& place : arrange(rect.width()))
        place.column->item->setGeometry(place.rect.translated(rect.topLeft()));
}

std::vector<FlexLayout::Place> FlexLayout::visible_items() const {
    std::vector<Place> places;
    for (const Item& column : items_) {
        if (!column.item->isEmpty()) places.push_back({&column});
    }
    return places;
}

int FlexLayout::natural_width() const {
    int width = -gap_;
    for (const Place& place : visible_items()) width += gap_ + place.column->basis;
    return std::max(width, 0);
}

std::vector<FlexLayout::Place> FlexLayout::arrange(int width) const {
    std::vector<Place> places = visible_items();
    const bool stacked = places.size() > 1 && width < natural_width();

    int spare = width + gap_;
    for (auto& [column, rect] : places) {
        rect.setWidth(std::min(stacked ? width : column->basis, column->max_width));
        spare -= rect.width() + gap_;
    }
    if (!stacked) share_out(spare, places);

    QPoint next;
    for (auto& [column, rect] : places) {
        const QLayoutItem& item = *column->item;
        rect.setHeight(item.hasHeightForWidth() ? item.heightForWidth(rect.width())
                                                : item.sizeHint().height());
        rect.moveTopLeft(next);
        next += stacked ? QPoint(0, rect.height() + gap_) : QPoint(rect.width() + gap_, 0);
    }
    return places;
}

// In rounds, so that what a column at its maximum cannot take goes to the others.
void FlexLayout::share_out(int spare, std::vector<Place>& places) {
    constexpr int rounds = 4;
    const auto room = [](const Place& place) { return place.column->max_width - place.rect.width(); };
    const auto grow = [&](const Place& place) { return room(place) > 0 ? place.column->grow : 0; };
    const auto widen = [&](Place& place, qint64 wanted) {
        const int extra = static_cast<int>(std::min<qint64>(room(place), wanted));
        place.rect.setWidth(place.rect.width() + extra);
        return extra;
    };
    for (int round = 0; round < rounds && spare > 0; ++round) {
        qint64 total = 0;
        for (const Place& place : places) total += grow(place);
        if (total == 0) return;
        int given = 0;
        for (Place& place : places) given += widen(place, qint64{grow(place)} * spare / total);
        if (given == 0) {  // Too little to divide.
            widen(*std::ranges::find_if(places, grow), spare);
            return;
        }
        spare -= given;
    }
}

}  // namespace halvorune::desktop::kit
