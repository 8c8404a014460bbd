// The main window, as the screens and the self-test know it. For the UI thread.
#pragma once

#include <QMainWindow>

#include "desktop/shell/screen.h"

namespace halvorune::desktop {

class Shell : public QMainWindow {
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

    // Shows the screen that suits the member's role; nothing while nobody is signed in.
    virtual void show_default_screen() = 0;
    // The key of the screen on show, or empty.
    virtual QString current_screen() const = 0;
    // What screens are built with.
    virtual AppContext& context() = 0;

    // Asks first when a screen has something to lose. It destroys the screens, so a screen queues the call.
    virtual void sign_out() = 0;
};

}  // namespace halvorune::desktop
