// An account that is never signed in.
#pragma once

#include "desktop/api/null_sign_in_service.h"
#include "desktop/shell/account/account.h"

namespace halvorune::desktop::shell {

// Gives the shell a complete Account with no session behind it: the queries answer no or empty,
// and sign_out() and refresh() do nothing. It owns its sign-in service, so the reference it hands
// out lasts as long as the account.
class NullAccount : public Account {
public:
    bool is_signed_in() const override { return false; }
    bool is_loading() const override { return false; }
    QString email() const override { return {}; }
    bool is_platform_admin() const override { return false; }
    QList<Organisation> organisations() const override { return {}; }
    api::SignInService& sign_in_service() override { return sign_in_; }
    void sign_out() override {}
    void refresh() override {}

private:
    api::NullSignInService sign_in_;
};

}  // namespace halvorune::desktop::shell
