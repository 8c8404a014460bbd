#include "desktop/kit/layout/focus_chain.h"

#include <QHash>

#include <ranges>

namespace halvorune::desktop::kit {

namespace {

// As Qt's own Tab does, a widget that hands its focus on to another is passed over.
bool is_stop(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

bool holds(const QWidget* outer, const QWidget* widget) {
    return outer == widget || outer->isAncestorOf(widget);
}

// The window's chain once round, from the window itself.
std::vector<QWidget*> whole_chain(QWidget* any) {
    std::vector<QWidget*> chain;
    QWidget* const window = any->window();
    QWidget* widget = window;
    do {
        chain.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget && widget != window);
    return chain;
}

class Placing {
public:
    Placing(QWidget* place, const std::vector<QWidget*>& parts) : chain_(whole_chain(place)), parts_(parts) {
        for (std::size_t i = 0; i < parts.size(); ++i) part_index_.insert(parts[i], i);
    }

    // Each part's stops, in the chain's order.
    std::vector<QWidget*> stops() const {
        std::vector<std::vector<QWidget*>> by_part(parts_.size());
        for (QWidget* widget : chain_) {
            if (!is_stop(widget)) continue;
            if (const auto part = part_of(widget)) by_part[*part].push_back(widget);
        }
        std::vector<QWidget*> all;
        for (const auto& part : by_part) all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    // The stop that comes last in `place`, or else the last one before it, round the chain.
    QWidget* last_in_or_before(QWidget* place) const {
        QWidget* last = nullptr;
        for (QWidget* widget : chain_) {
            if (is_other_stop(widget) && holds(place, widget)) last = widget;
        }
        return last ? last : before(position(place));
    }
    // The last stop before the first stop in `place`, or else before where it stands.
    QWidget* before_first_in(QWidget* place) const {
        for (std::size_t i = 0; i < chain_.size(); ++i) {
            if (is_other_stop(chain_[i]) && holds(place, chain_[i])) return before(i);
        }
        return before(position(place));
    }

private:
    std::optional<std::size_t> part_of(const QWidget* widget) const {
        for (; widget; widget = widget->parentWidget()) {
            if (const auto found = part_index_.constFind(widget); found != part_index_.cend()) return *found;
        }
        return std::nullopt;
    }
    bool is_other_stop(QWidget* widget) const { return is_stop(widget) && !part_of(widget); }

    std::size_t position(const QWidget* widget) const {
        const auto found = std::ranges::find(chain_, widget);
        return found == chain_.end() ? 0 : std::size_t(found - chain_.begin());
    }
    // Round the chain: where nothing comes before, what comes last stands just ahead of the first.
    QWidget* before(std::size_t position) const {
        for (std::size_t step = 1; step <= chain_.size(); ++step) {
            QWidget* const widget = chain_[(position + chain_.size() - step) % chain_.size()];
            if (is_other_stop(widget)) return widget;
        }
        return nullptr;
    }

    std::vector<QWidget*> chain_;
    const std::vector<QWidget*>& parts_;
    QHash<const QWidget*, std::size_t> part_index_;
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
    chain_behind(placing.last_in_or_before(place), placing.stops());
}

void chain_before(QWidget* place, const std::vector<QWidget*>& parts) {
    const Placing placing(place, parts);
    chain_behind(placing.before_first_in(place), placing.stops());
}

}  // namespace halvorune::desktop::kit
