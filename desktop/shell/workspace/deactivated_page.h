// What a member sees in place of the screens while the organisation has deactivated them. UI thread only.
#pragma once

#include <QWidget>

namespace halvorune::desktop::kit {
class Button;
class EmptyState;
class StatusChip;
}  // namespace halvorune::desktop::kit

namespace halvorune::desktop::shell {

class DeactivatedPage : public QWidget {
    Q_OBJECT

public:
    explicit DeactivatedPage(QWidget* parent = nullptr);

    void set_organisation(const QString& name, bool can_switch);
    // The news of a reactivation comes by push.
    void set_push_connected(bool connected);

signals:
    void switch_requested();

private:
    kit::EmptyState* notice_;
    kit::StatusChip* connection_;
    kit::Button* switch_button_;
};

}  // namespace halvorune::desktop::shell
