/*
 * An event filter on the target fits the cover to the target's rectangle and raises it whenever
 * the target is resized or shown.
 */
#include "desktop/kit/layout/cover.h"

#include <QEvent>

namespace halvorune::desktop::kit {

Cover::Cover(QWidget* cover, QWidget* target) : QObject(cover), cover_(cover), target_(target) {
    cover->setParent(target);
    target->installEventFilter(this);
    fit();
}

bool Cover::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) fit();
    // A child added later would otherwise stack above the cover.
    if (event->type() == QEvent::ChildAdded && cover_->isVisible()) cover_->raise();
    return false;
}

void Cover::fit() {
    if (!target_) return;
    cover_->setGeometry(target_->rect());
    cover_->raise();
}

}  // namespace halvorune::desktop::kit
