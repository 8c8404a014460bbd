// A screen's scrolling page, whose content stays packed at the top. UI thread only.
#pragma once

#include <QScrollArea>

#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/text/headings.h"

namespace halvorune::desktop::kit {

// Wraps a scroll area round one column that ends in a stretch, and inserts new widgets just ahead
// of that stretch, so they stack from the top in the order they are added.
enum class PageLayout : std::uint8_t { regular = 0, wide = 1 };

class Page : public QWidget {
    Q_OBJECT

public:
    Page(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    // Without a header.
    explicit Page(PageLayout layout, QWidget* parent = nullptr);

    template <typename Widget>
    Widget* add(Widget* widget, int stretch = 0, Qt::Alignment alignment = {}) {
        // The stretch has to stay last: with it alone the count is 1, so the first widget goes in
        // at 0.
        const int trailing_stretch = column_->box()->count() - 1;
        column_->box()->insertWidget(trailing_stretch, widget, stretch, alignment);
        return widget;
    }

    PageHeader* header() const { return header_; }
    Stack* column() const { return column_; }
    QScrollBar* scroll_bar() const { return scroll_->verticalScrollBar(); }

private:
    QScrollArea* scroll_;
    Stack* column_;
    // Stays null when the page is made from a PageLayout.
    PageHeader* header_ = nullptr;
};

}  // namespace halvorune::desktop::kit
