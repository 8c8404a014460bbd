#include "tests/support/widgets.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTest>

#include "desktop/kit/forms/pickers.h"
#include "desktop/kit/forms/text_field.h"
#include "desktop/kit/messages/inline_message.h"
#include "desktop/kit/status/badge.h"
#include "desktop/kit/status/indicators.h"
#include "desktop/kit/style/theme.h"

namespace halvorune::test {

namespace kit = desktop::kit;

namespace {

class ThemedApplication : public testing::Environment {
    void SetUp() override {
        ASSERT_TRUE(kit::load_fonts());
        kit::apply_theme(*qApp);
    }
};

const testing::Environment* const themed = testing::AddGlobalTestEnvironment(new ThemedApplication);

QWidget* focus(QWidget* widget) {
    while (widget->focusProxy()) widget = widget->focusProxy();
    widget->setFocus();
    return widget;
}

// QTest's own key functions take only ASCII.
void enter_text(QWidget* editor, const QString& text) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(editor, &key);
}

}  // namespace

void settle() {
    // A layout's answer to one request is often a request to its parent.
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void show_window(QWidget* window, QSize size) {
    if (size.isValid()) window->resize(size);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(run_until([window] { return window->isActiveWindow(); }));
    settle();
}

bool is_shown(const QObject* root, const QString& name) {
    const QWidget* widget = try_find(root, name);
    return widget && widget->isVisible();
}

QString text_of(const QWidget* widget) {
    if (const auto* label = qobject_cast<const kit::Label*>(widget)) return label->full_text();
    if (const auto* badge = qobject_cast<const kit::Badge*>(widget)) return badge->text();
    if (const auto* chip = qobject_cast<const kit::StatusChip*>(widget)) return chip->text();
    if (const auto* message = qobject_cast<const kit::InlineMessage*>(widget)) return message->text();
    if (const auto* field = qobject_cast<const kit::TextField*>(widget)) return field->raw_text();
    if (const auto* box = qobject_cast<const QComboBox*>(widget)) return box->currentText();
    return widget->property("text").toString();
}

QString text_of(const QObject* root, const QString& name) {
    return text_of(find(root, name));
}

QStringList visible_texts(const QWidget* root) {
    if (!root->isVisible()) return {};
    QStringList texts;
    if (qobject_cast<const QLabel*>(root) || qobject_cast<const QAbstractButton*>(root) ||
        qobject_cast<const kit::Badge*>(root))
        texts.append(text_of(root));
    for (const QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        texts += visible_texts(child);
    texts.removeAll(QString());
    return texts;
}

void click(QWidget* widget) {
    click(widget, widget->rect().center());
}

void click(QWidget* widget, QPoint point) {
    ASSERT_TRUE(widget->isVisible()) << "can't click the hidden \"" << widget->objectName().toStdString()
                                     << '"';
    const QPointer<QWidget> alive(widget);
    QTest::mousePress(widget, Qt::LeftButton, {}, point);
    if (alive) QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
    settle();
}

void click(const QObject* root, const QString& name) {
    click(find(root, name));
}

void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(focus(widget), key, modifiers);
    settle();
}

void type(QWidget* widget, const QString& text) {
    QWidget* editor = focus(widget);
    for (const char32_t character : text.toUcs4()) enter_text(editor, QString::fromUcs4(&character, 1));
    settle();
}

void fill(QWidget* widget, const QString& text) {
    QWidget* editor = focus(widget);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) return press(editor, Qt::Key_Backspace);
    QGuiApplication::clipboard()->setText(text);
    press(editor, Qt::Key_V, Qt::ControlModifier);
}

QRgb colour_at(QWidget* widget, QPoint point) {
    return widget->grab(QRect(point, QSize(1, 1))).toImage().pixel(0, 0);
}

}  // namespace halvorune::test
