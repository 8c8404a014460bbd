// Shorthands with which widgets are put together. UI thread only.
#pragma once

#include <QBoxLayout>
#include <QMargins>
#include <QString>

class QScrollArea;

namespace halvorune::desktop::kit {

// Box layouts with no margins unless asked. With an `owner` they become its layout.
QHBoxLayout* hbox(int spacing, QWidget* owner = nullptr, QMargins margins = {});
QVBoxLayout* vbox(int spacing, QWidget* owner = nullptr, QMargins margins = {});

template <typename Object>
Object* named(const QString& name, Object* object) {
    object->setObjectName(name);
    return object;
}

// Makes `area` a frameless, see-through window on `content` that scrolls only vertically and never takes
// the focus itself.
void scroll_vertically(QScrollArea* area, QWidget* content);

// The widget's height for that width when it has one, else the height of its size hint.
int preferred_height(const QWidget* widget, int width);

}  // namespace halvorune::desktop::kit
