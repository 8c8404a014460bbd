#include "desktop/kit/layout/focus_chain.h"

#include <QHash>

#include <optional>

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
        for (std::size_t i = 0; i < parts.size(); ++i) part_index_.insert(parts[i], i);
        std::vector<std::vector<QWidget*>> by_part(parts.size());
        QWidget* const window = place->window();
        QWidget* widget = window;
        do {
            const std::optional<std::size_t> part = part_of(widget);
            if (part && is_stop(widget)) by_part[*part].push_back(widget);
            if (!part) chain_.insert(widget, order_.size());
            if (!part) order_.push_back(widget);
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
    std::optional<std::size_t> part_of(const QWidget* widget) const {
        for (; widget; widget = widget->parentWidget()) {
            if (const auto found = part_index_.constFind(widget); found != part_index_.cend()) return *found;
        }
        return std::nullopt;
    }

    QWidget* last_stop_in(QWidget* outer) const {
        std::optional<std::size_t> last;
        const auto consider = [&](QWidget* widget) {
            const auto found = chain_.constFind(widget);
            if (found != chain_.cend() && is_stop(widget) && (!last || *found > *last)) last = *found;
        };
        consider(outer);
        for (QWidget* inner : outer->findChildren<QWidget*>()) consider(inner);
        return last ? order_[*last] : nullptr;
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
            if (is_stop(parent) && chain_.contains(parent)) return parent;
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

    QHash<const QWidget*, std::size_t> part_index_;
    std::vector<QWidget*> order_;               // The chain without the parts.
    QHash<const QWidget*, std::size_t> chain_;  // Of `order_`.
    std::vector<QWidget*> stops_;
};

void chain_behind(QWidget* anchor, const std::vector<QWidget*>& stops) {
    for (QWidget* stop : stops) {
        if (anchor) QWidget::setTabOrder(anchor, stop);
        anchor = stop;
    }
}

}  // namespace

void chain_after(QWidget* place, const std::vector<QWidget*>& parts) {
    const Placing placing(place, parts);
    if (!placing.stops().empty()) chain_behind(placing.last_in_or_ahead_of(place), placing.stops());
}

void chain_before(QWidget* place, const std::vector<QWidget*>& parts) {
    const Placing placing(place, parts);
    if (!placing.stops().empty()) chain_behind(placing.before_first_in(place), placing.stops());
}

}  // namespace halvorune::desktop::kit
