// Drives widgets as a user would. A program that calls any of these functions also gets the product's
// fonts and theme, without which no size is right.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <stdexcept>

#include "tests/support/qt.h"

namespace halvorune::test {

// Delivers what is pending: layouts, repaints, queued calls and deferred deletes.
void settle();

// Shows a top-level widget and gives it the keyboard.
void show_window(QWidget* window, QSize size = {});

// The descendant with that object name, or null. A visible one comes before a hidden one.
template <typename Widget = QWidget>
Widget* try_find(const QObject* root, const QString& name = {}) {
    const QList<Widget*> all = root->findChildren<Widget*>(name);
    for (Widget* candidate : all) {
        if (candidate->isVisible()) return candidate;
    }
    return all.value(0);
}

// The same, but ends the test with a failure when there is none.
template <typename Widget = QWidget>
Widget* find(const QObject* root, const QString& name = {}) {
    if (Widget* found = try_find<Widget>(root, name)) return found;
    throw std::runtime_error(std::string("no ") + Widget::staticMetaObject.className() + " named \"" +
                             name.toStdString() + '"');
}

bool is_shown(const QObject* root, const QString& name);

// The whole text of a label, a button, a badge, a chip, a message, a text field or a combo box.
QString text_of(const QWidget* widget);
QString text_of(const QObject* root, const QString& name);
// The texts of all visible labels, buttons and badges at and below `root`.
QStringList visible_texts(const QWidget* root);

// Each of these settles afterwards. Clicking a widget that is not visible fails the test; keys go to the
// widget's focus proxy, such as a TextField's editor.
void click(QWidget* widget);
void click(QWidget* widget, QPoint point);
void click(const QObject* root, const QString& name);
void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
// Character by character, at the cursor.
void type(QWidget* widget, const QString& text);
// Replaces all of the editor's text in one edit, as pasting does.
void fill(QWidget* widget, const QString& text);

// The colour that the widget paints at that point, as 0xAARRGGBB.
QRgb colour_at(QWidget* widget, QPoint point);

}  // namespace halvorune::test
