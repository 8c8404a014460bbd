#include "desktop/shell/workspace/screen_stack.h"

#include <QEvent>
#include <QPointer>

#include "desktop/services/status_file.h"

namespace halvorune::desktop::shell {

ScreenStack::ScreenStack(AppContext& context, ScreenTable table, QWidget* parent)
    : QStackedWidget(parent), context_(context), table_(table), empty_page_(new QWidget) {
    setObjectName("screens");
    addWidget(empty_page_);
}

void ScreenStack::show_screen(const QString& key, const QVariant& resume) {
    setCurrentWidget(screens_.contains(key) ? screens_[key] : build(key, resume));
}

void ScreenStack::keep_only(const QStringList& keys) {
    for (const QString& key : screens_.keys()) {
        if (keys.contains(key)) continue;
        QWidget* screen = screens_.take(key);
        // Or the stack would show, and so wake, whichever screen comes next.
        if (screen == currentWidget()) setCurrentWidget(empty_page_);
        screen->removeEventFilter(this);
        delete screen;
        emit badge_changed(key, {}, kit::Tone::grey);
    }
}

void ScreenStack::drop_screens() {
    setCurrentWidget(empty_page_);
    keep_only({});
    context_.status.set_sender(QJsonValue::Null);
    context_.status.set_tiles({});
}

QStringList ScreenStack::leave_warnings() const {
    QStringList warnings;
    for (const QWidget* screen : screens_) {
        const QString warning = screen->property(screen_property::leave_warning).toString().trimmed();
        if (!warning.isEmpty()) warnings.append(warning);
    }
    return warnings;
}

QVariant ScreenStack::resume_value(const QString& key) const {
    const QWidget* screen = screens_.value(key);
    return screen ? screen->property(screen_property::resume) : QVariant();
}

bool ScreenStack::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        if (name == screen_property::nav_badge) report_badge(*watched);
        if (name == screen_property::access_refused) report_refusal(watched);
    }
    return QStackedWidget::eventFilter(watched, event);
}

QWidget* ScreenStack::build(const QString& key, const QVariant& resume) {
    const ScreenEntry* entry = find_screen(table_, key);
    QWidget* screen = entry ? entry->factory(context_, this) : nullptr;
    if (!screen) screen = new QWidget(this);
    screen->setObjectName(key);
    if (resume.isValid()) screen->setProperty(screen_property::resume, resume);
    addWidget(screen);
    screens_[key] = screen;

    screen->installEventFilter(this);
    // The filter has missed whatever the screen set while it was being made.
    report_badge(*screen);
    report_refusal(screen);
    return screen;
}

void ScreenStack::report_badge(const QObject& screen) {
    const QVariantMap badge = screen.property(screen_property::nav_badge).toMap();
    emit badge_changed(screen.objectName(), badge["text"].toString().trimmed(),
                       kit::tone_from_name(badge["tone"].toString()).value_or(kit::Tone::grey));
}

void ScreenStack::report_refusal(QObject* screen) {
    const QString organisation_id = screen->property(screen_property::access_refused).toString();
    if (organisation_id.isEmpty()) return;
    // The word of a screen that has gone meanwhile may be about somebody who has since signed out.
    const auto report = [this, organisation_id, reporter = QPointer(screen)] {
        if (reporter) emit access_refused(organisation_id);
    };
    QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
}

}  // namespace halvorune::desktop::shell
