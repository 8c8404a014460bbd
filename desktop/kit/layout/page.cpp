/*
 * Both constructors build a column inside a vertical scroll area; the one with a title delegates
 * to the other, then adds its header on top.
 */
#include "desktop/kit/layout/page.h"

#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::kit {

Page::Page(const QString& title, const QString& subtitle, QWidget* parent)
    : Page(PageLayout::regular, parent) {
    header_ = add(new PageHeader(title, subtitle));
}

Page::Page(PageLayout layout, QWidget* parent)
    : QWidget(parent), scroll_(named("page_scroll", new QScrollArea(this))), column_(new Stack) {
    const bool wide = layout == PageLayout::wide;
    column_->set_gap(wide ? 32 : 22);
    column_->set_padding(wide ? 40 : 36, wide ? 32 : 28);
    // Must precede the first add(), which inserts ahead of the column's last item.
    column_->add_stretch();
    scroll_vertically(scroll_, column_);
    vbox(0, this)->addWidget(scroll_);
}

}  // namespace halvorune::desktop::kit
