// Owns the screens: builds each when it is first shown, and listens to the properties through which it talks
// to the shell. UI thread only.
#pragma once

#include <QMap>
#include <QStackedWidget>
#include <QVariant>

#include "desktop/kit/style/tones.h"
#include "desktop/shell/navigation/navigation.h"

namespace halvorune::desktop::shell {

class ScreenStack : public QStackedWidget {
    Q_OBJECT

public:
    ScreenStack(AppContext& context, ScreenTable table, QWidget* parent = nullptr);

    // A screen that has to be built is handed `resume`. A key without a screen gets an empty page.
    void show_screen(const QString& key, const QVariant& resume = {});
    // Destroys the others.
    void keep_only(const QStringList& keys);
    // Leaves an empty page, and takes what the screens reported out of the status file.
    void drop_screens();

    QStringList leave_warnings() const;
    QVariant resume_value(const QString& key) const;

signals:
    void badge_changed(const QString& key, const QString& text, halvorune::desktop::kit::Tone tone);
    // From the event loop, so that the screen may be destroyed in answer.
    void access_refused(const QString& organisation_id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build(const QString& key, const QVariant& resume);
    void report_badge(const QObject& screen);
    void report_refusal(QObject* screen);

    AppContext& context_;
    ScreenTable table_;
    QWidget* empty_page_;
    QMap<QString, QWidget*> screens_;
};

}  // namespace halvorune::desktop::shell
