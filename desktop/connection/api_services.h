// The whole connection to the service, built from the launch configuration and wired together. The push
// connection follows the session: it is up exactly while a member is signed in. UI thread only.
#pragma once

#include <memory>

#include "desktop/connection/http/http_api_client.h"
#include "desktop/connection/push/web_socket_push_client.h"
#include "desktop/connection/session/local_session.h"
#include "desktop/connection/sign_in/pool_sign_in.h"
#include "desktop/connection/tickets/qt_ticket_provider.h"

namespace halvorune::desktop::api {

struct ConnectionOptions {
    PushOptions push;
    SessionOptions session;
    TicketOptions tickets;
    SignInOptions sign_in;
};

class ApiServices final : public QObject {
public:
    // `config` and `keychain` must outlive the services. Without a keychain no sign-in outlasts the run.
    ApiServices(const LaunchConfig& config, const QString& version, Keychain* keychain,
                OpenInBrowser open_in_browser, const ConnectionOptions& options = {});
    ~ApiServices() override;

    // Restores the saved sign-in. Called once, when the main window is up to show the outcome.
    void start() { session_.start(); }

    HttpApiClient& client() { return client_; }
    WebSocketPushClient& push() { return push_; }
    LocalSession& session() { return session_; }
    QtTicketProvider& tickets() { return tickets_; }
    PoolSignIn& sign_in() { return sign_in_; }

private:
    void on_session_changed();
    void on_event(const QString& channel, const QJsonObject& envelope);

    HttpApiClient client_;
    WebSocketPushClient push_;
    std::unique_ptr<UserPool> pool_;
    std::unique_ptr<HostedDomain> hosted_domain_;  // Null unless the configuration names one.
    LocalSession session_;
    QtTicketProvider tickets_;
    PoolSignIn sign_in_;
    QString user_channel_;  // The signed-in member's own push topic.
};

}  // namespace halvorune::desktop::api
