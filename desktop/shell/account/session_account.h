// The account of a normal run: the connection's session, as the shell wants to see it. UI thread only.
#pragma once

#include "desktop/shell/account/account.h"
#include "desktop/shell/account/organisation_directory.h"

namespace halvorune::desktop {
struct LaunchConfig;
namespace api {
class LocalSession;
}
}  // namespace halvorune::desktop

namespace halvorune::desktop::shell {

class SessionAccount final : public Account {
public:
    // Made before the session starts, so that it knows to wait for it.
    SessionAccount(api::LocalSession& session, api::ApiClient& client, api::SignInService& sign_in,
                   const LaunchConfig& config);

    bool is_signed_in() const override;
    bool is_loading() const override;
    QString email() const override;
    bool is_platform_admin() const override;
    QList<Organisation> organisations() const override;
    api::SignInService& sign_in_service() override { return sign_in_; }
    QDateTime signed_in_until() const override;
    void sign_out() override;
    void refresh() override;

private:
    void on_session_changed();
    void on_directory_changed();
    void on_sign_in_failed(const api::ApiError& error);
    void stop_waiting();

    api::LocalSession& session_;
    api::SignInService& sign_in_;
    OrganisationDirectory directory_;
    // The member's organisations have been known once. Only that first time waits for the directory: a member
    // who is made a platform admin in the middle of a Broadcast carries on.
    bool admitted_ = false;
    bool signing_in_automatically_;
    QTimer restore_timer_;  // Runs while the saved sign-in is waited for.
};

}  // namespace halvorune::desktop::shell
