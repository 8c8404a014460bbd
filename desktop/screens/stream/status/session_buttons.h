// Stop and End session, which the card and the status view both offer: what they ask before they act, and
// when they can be pressed. UI thread only.
#pragma once

#include <QDialog>
#include <QPointer>

#include "desktop/screens/stream/session/uplink.h"

namespace halvorune::desktop::kit {
class Button;
}

namespace halvorune::desktop::stream {

class SessionButtons : public QObject {
    Q_OBJECT

public:
    // Lives as long as `view`, which holds the buttons and is the parent of the questions.
    SessionButtons(Uplink& uplink, kit::Button* stop, kit::Button* end, QWidget* view);

private:
    void refresh();
    void ask_stop();
    void ask_end();
    void ask(const QString& title, const QString& consequence, const QString& action,
             std::function<void()> on_confirm);
    void close_confirm();
    QString audience(const QString& when_nobody_watches) const;

    Uplink& uplink_;
    kit::Button* stop_;
    kit::Button* end_;
    QWidget* view_;
    QPointer<QDialog> confirm_dialog_;
};

}  // namespace halvorune::desktop::stream
