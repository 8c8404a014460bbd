/*
 * Wraps widgets into lines through a private layout that Flow installs on itself. One routine,
 * arrange(), both measures the height for a width and places the items, so the two answers agree.
 * Flow reaches its layout through the QLayout interface alone, and the layout owns its items but
 * not the widgets in them.
 */
#include "desktop/kit/layout/flow.h"

#include <QLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace halvorune::desktop::kit {

namespace {

class FlowLayout final : public QLayout {
public:
    FlowLayout(int gap, int line_gap, QWidget* parent) : QLayout(parent), line_gap_(line_gap) {
        // arrange() fills the bare rectangle and takes no margins off, so they have to be zero.
        setContentsMargins(0, 0, 0, 0);
        setSpacing(gap);
    }
    ~FlowLayout() override {
        while (QLayoutItem* item = FlowLayout::takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[index] : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        QLayoutItem* item = itemAt(index);
        if (item) items_.erase(items_.begin() + index);
        return item;
    }

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // All on one line.
    QSize sizeHint() const override {
        QSize size;
        for (const QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize hint = item->sizeHint();
            // The gap counts from the second item on: hints of 40 and 30 with a gap of 8 give 40,
            // then 78.
            size.rwidth() += hint.width() + (size.width() > 0 ? spacing() : 0);
            size.setHeight(std::max(size.height(), hint.height()));
        }
        return size;
    }
    // One to a line.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : items_) {
            if (!item->isEmpty()) size = size.expandedTo(item->sizeHint());
        }
        return size;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // The height that the items take in the rectangle's width.
    int arrange(const QRect& rect, bool place) const {
        QPoint at = rect.topLeft();
        int line_height = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize size = item->sizeHint();
            // An item at the left edge stays there however wide it is, so no line is left empty.
            // In a width of 100 with a gap of 10, items of 60 and 40 take two lines: the second
            // would start at 70 and end at 110.
            if (at.x() > rect.x() && at.x() + size.width() > rect.x() + rect.width()) {
                at = {rect.x(), at.y() + line_height + line_gap_};
                line_height = 0;
            }
            if (place) item->setGeometry({at, size});
            at.rx() += size.width() + spacing();
            line_height = std::max(line_height, size.height());
        }
        // Here at.y() is the top of the last line, whose height is still to be added. Without
        // visible items the result is 0.
        return at.y() + line_height - rect.y();
    }

    int line_gap_;
    std::vector<QLayoutItem*> items_;
};

}  // namespace

Flow::Flow(int gap, int line_gap, QWidget* parent) : QWidget(parent) {
    new FlowLayout(gap, line_gap, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void Flow::remove(QWidget* widget) {
    layout()->removeWidget(widget);
}

void Flow::clear() {
    // The layout gives up each item and the pointer frees it; a null item ends the loop.
    while (const std::unique_ptr<QLayoutItem> item{layout()->takeAt(0)}) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
    }
}

void Flow::set_gap(int gap) {
    layout()->setSpacing(gap);
}

void Flow::add_widget(QWidget* widget) {
    layout()->addWidget(widget);
}

}  // namespace halvorune::desktop::kit
