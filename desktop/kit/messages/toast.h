// A passing message that floats at the bottom of a window. UI thread only.
#pragma once

#include <QFrame>
#include <QTimer>

#include <functional>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/text/label.h"

namespace halvorune::desktop::kit {

class Toast : public QFrame {
    Q_OBJECT

public:
    explicit Toast(QWidget* host);

    // With `ms` 0 it stays until dismissed. It is hidden before the action runs.
    void show_message(const QString& text, int ms, const QString& action_label = {},
                      std::function<void()> action = {});
    void dismiss();
    QString text() const { return label_->full_text(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    Label* label_;
    Button* action_button_;
    QTimer timer_;
    std::function<void()> action_;
};

}  // namespace halvorune::desktop::kit
