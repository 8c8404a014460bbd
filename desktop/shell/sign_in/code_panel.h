// The step at which an e-mailed code is typed, with the countdown to the next one. UI thread only.
#pragma once

#include <QTimer>

#include "desktop/shell/sign_in/sign_in_panel.h"

namespace halvorune::desktop::shell {

class CodePanel : public SignInPanel {
    Q_OBJECT

public:
    CodePanel();

    QString code() const { return field_->value(); }
    bool is_complete() const override;

    // Both withhold "Send a new code" for a while.
    void show_code_sent();
    void hold_resend(int seconds);
    void stop_countdown() { count_down_from(0, false); }

signals:
    void resend_requested();

private:
    void on_open(const SignInSubject& subject) override;
    QWidget* make_links();
    void count_down_from(int seconds, bool just_sent);
    void show_countdown();

    kit::Label* lead_;
    kit::FormField* field_;
    kit::Label* resend_status_ = nullptr;
    kit::Button* resend_ = nullptr;
    kit::Stack* google_box_;
    kit::Button* google_;

    QTimer* countdown_timer_;
    int seconds_left_ = 0;
    bool just_sent_ = false;
};

}  // namespace halvorune::desktop::shell
