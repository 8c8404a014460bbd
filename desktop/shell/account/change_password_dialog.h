// Asks for the current password and a new one, and sends the change. UI thread only.
#pragma once

#include "desktop/api/sign_in_service.h"
#include "desktop/kit/forms/form.h"
#include "desktop/kit/messages/dialog.h"

namespace halvorune::desktop::shell {

class ChangePasswordDialog : public kit::Dialog {
    Q_OBJECT

public:
    explicit ChangePasswordDialog(api::SignInService& service, QWidget* parent = nullptr);

signals:
    void changed();

private:
    void add_rules();
    void send();
    void show_refusal(const api::ApiError& error);

    api::SignInService& service_;
    kit::FormField* current_password_;
    kit::FormField* new_password_;
    kit::FormField* confirm_password_;
    kit::Form* form_;
};

}  // namespace halvorune::desktop::shell
