#include "desktop/kit/layout/building.h"

#include <QScrollArea>

namespace halvorune::desktop::kit {

namespace {

template <typename Layout>
Layout* box(int spacing, QWidget* owner, QMargins margins) {
    auto* layout = new Layout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

}  // namespace

QHBoxLayout* hbox(int spacing, QWidget* owner, QMargins margins) {
    return box<QHBoxLayout>(spacing, owner, margins);
}

QVBoxLayout* vbox(int spacing, QWidget* owner, QMargins margins) {
    return box<QVBoxLayout>(spacing, owner, margins);
}

void scroll_vertically(QScrollArea* area, QWidget* content) {
    area->setFrameShape(QFrame::NoFrame);
    // Tab moves between the controls inside; the area itself has no focus ring to show that it holds the
    // focus.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    // After setWidget, which switches the content's background on.
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
}

int preferred_height(const QWidget* widget, int width) {
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    return height >= 0 ? height : widget->sizeHint().height();
}

}  // namespace halvorune::desktop::kit
