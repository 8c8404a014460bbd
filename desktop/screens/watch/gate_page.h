// What stands in place of the watch page once watching is over: a bare backdrop, or a card that tells the
// member that another device has taken over. UI thread only.
#pragma once

#include "desktop/kit/layout/panel.h"

namespace halvorune::desktop::kit {
class Label;
}

namespace halvorune::desktop::watch {

class GatePage : public kit::Backdrop {
    Q_OBJECT

public:
    explicit GatePage(QWidget* parent = nullptr);

    void show_signed_in_elsewhere(const QString& email);

signals:
    void sign_in_again_clicked();

private:
    kit::Panel* card_;
    kit::Label* title_;
    kit::Label* text_;
};

}  // namespace halvorune::desktop::watch
