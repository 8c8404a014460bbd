#include "desktop/kit/layout/focus_chain.h"

#include <QHash>
#include <QSet>

namespace halvorune::desktop::kit {

namespace {

// As Qt's own Tab does, a widget that hands its focus on to another is passed over.
bool is_stop(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

bool holds(const QWidget* outer, const QWidget* widget) {
    return outer == widget || outer->isAncestorOf(widget);
}

// The window's focus chain once round, and each part's stops in it.
class Placing {
public:
    Placing(QWidget* place, const std::vector<QWidget*>& parts) {
        bool any_stop = false;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            part_of_.insert(parts[i], i);
            any_stop = any_stop || is_stop(parts[i]);
            for (const QWidget* inner : parts[i]->findChildren<QWidget*>()) {
                part_of_.insert(inner, i);
                any_stop = any_stop || is_stop(inner);
            }
        }
        // Rows and tiles that Tab passes by need no walk round the chain.
        if (!any_stop) return;
        std::vector<std::vector<QWidget*>> by_part(parts.size());
        QWidget* const window = place->window();
        QWidget* widget = window;
        do {
            if (const auto part = part_of_.constFind(widget); part != part_of_.cend()) {
                if (is_stop(widget)) by_part[*part].push_back(widget);
            } else {
                order_.push_back(widget);
            }
            widget = widget->nextInFocusChain();
        } while (widget && widget != window);
        for (const auto& stops : by_part) stops_.insert(stops_.end(), stops.begin(), stops.end());
    }

    // Part by part, each in the chain's order.
    const std::vector<QWidget*>& stops() const { return stops_; }

    QWidget* last_in_or_ahead_of(QWidget* place) const {
        if (QWidget* last = last_stop_in(place)) return last;
        return last_stop_ahead_of(place);
    }
    // The last stop before the first one in `place`, or else the last stop ahead of it.
    QWidget* before_first_in(QWidget* place) const {
        for (std::size_t i = 0; i < order_.size(); ++i) {
            if (is_stop(order_[i]) && holds(place, order_[i])) return before(i);
        }
        return last_stop_ahead_of(place);
    }

private:
    bool is_other_stop(const QWidget* widget) const { return is_stop(widget) && !part_of_.contains(widget); }

    QWidget* last_stop_in(QWidget* outer) const {
        QSet<const QWidget*> inside;
        if (is_other_stop(outer)) inside.insert(outer);
        for (const QWidget* inner : outer->findChildren<QWidget*>()) {
            if (is_other_stop(inner)) inside.insert(inner);
        }
        if (inside.isEmpty()) return nullptr;
        for (auto widget = order_.rbegin(); widget != order_.rend(); ++widget) {
            if (inside.contains(*widget)) return *widget;
        }
        return nullptr;  // Not in this window's chain.
    }

    // A widget that Tab does not stop at keeps the place in the chain where it was made, which for one made
    // late is the end: what stands ahead of it in its parent tells where it belongs.
    QWidget* last_stop_ahead_of(QWidget* place) const {
        for (QWidget* widget = place; widget && !widget->isWindow(); widget = widget->parentWidget()) {
            QWidget* const parent = widget->parentWidget();
            const QObjectList& siblings = parent->children();
            for (qsizetype i = siblings.indexOf(widget) - 1; i >= 0; --i) {
                auto* const sibling = qobject_cast<QWidget*>(siblings[i]);
                if (!sibling || sibling->isWindow()) continue;
                if (QWidget* last = last_stop_in(sibling)) return last;
            }
            if (is_other_stop(parent)) return parent;
        }
        // Round the chain: what comes last stands just ahead of the first.
        return order_.empty() ? nullptr : before(0);
    }

    QWidget* before(std::size_t position) const {
        for (std::size_t step = 1; step <= order_.size(); ++step) {
            QWidget* const widget = order_[(position + order_.size() - step) % order_.size()];
            if (is_stop(widget)) return widget;
        }
        return nullptr;
    }

    QHash<const QWidget*, std::size_t> part_of_;  // Each part and every widget in it.
    std::vector<QWidget*> order_;                 // The chain without the parts.
    std::vector<QWidget*> stops_;
};

QWidget* chain_behind(QWidget* anchor, const std::vector<QWidget*>& stops) {
    for (QWidget* stop : stops) {
        if (anchor) QWidget::setTabOrder(anchor, stop);
        anchor = stop;
    }
    return anchor;
}

}  // namespace

QWidget* chain_after(QWidget* place, const std::vector<QWidget*>& parts) {
    const Placing placing(place, parts);
    if (placing.stops().empty()) return nullptr;
    return chain_behind(placing.last_in_or_ahead_of(place), placing.stops());
}

void chain_before(QWidget* place, const std::vector<QWidget*>& parts) {
    const Placing placing(place, parts);
    if (!placing.stops().empty()) chain_behind(placing.before_first_in(place), placing.stops());
}

QWidget* chain_made_after(QWidget* stop, const std::vector<QWidget*>& parts) {
    std::vector<QWidget*> stops;
    for (QWidget* part : parts) {
        if (is_stop(part)) stops.push_back(part);
        for (QWidget* inner : part->findChildren<QWidget*>()) {
            if (is_stop(inner)) stops.push_back(inner);
        }
    }
    return chain_behind(stop, stops);
}

}  // namespace halvorune::desktop::kit
