#include "desktop/connection/api_services.h"

#include "desktop/connection/sign_in/cognito_user_pool.h"
#include "desktop/connection/sign_in/hosted_domain.h"
#include "desktop/connection/sign_in/local_user_pool.h"
#include "desktop/core/log_categories.h"

namespace halvorune::desktop::api {
namespace {

std::unique_ptr<UserPool> make_user_pool(const LaunchConfig::Auth& auth, HttpApiClient& client) {
    if (!auth.use_cognito) return std::make_unique<LocalUserPool>(client);
    const QUrl endpoint = cognito_endpoint(auth.region);
    if (endpoint.isEmpty()) {
        qCWarning(log_sign_in, "the user pool's region \"%s\" is no region name: nobody can sign in",
                  qUtf8Printable(auth.region));
    }
    return std::make_unique<CognitoUserPool>(endpoint, auth.client_id);
}

std::unique_ptr<HostedDomain> make_hosted_domain(const LaunchConfig::Auth& auth) {
    if (auth.domain.isEmpty() || auth.client_id.isEmpty()) return nullptr;
    return std::make_unique<HostedDomain>(auth.domain, auth.client_id);
}

}  // namespace

ApiServices::ApiServices(const LaunchConfig& config, const QString& version, Keychain* keychain,
                         OpenInBrowser open_in_browser, const ConnectionOptions& options)
    : client_(config.api_url, version),
      push_(config.push_url, options.push),
      pool_(make_user_pool(config.auth, client_)),
      hosted_domain_(make_hosted_domain(config.auth)),
      session_(client_, config, {.pool = *pool_, .keychain = keychain, .domain = hosted_domain_.get()},
               options.session),
      tickets_(client_, session_, push_, config.organisation_id, options.tickets),
      sign_in_(client_, session_, *pool_, hosted_domain_.get(), std::move(open_in_browser), options.sign_in) {
    connect(&session_, &Session::changed, this, &ApiServices::on_session_changed);
    connect(&session_, &LocalSession::token_renewed, this,
            [this] { push_.set_token(session_.access_token()); });

    connect(&client_, &HttpApiClient::unauthorised, &session_, &LocalSession::on_token_refused);
    connect(&push_, &WebSocketPushClient::unauthenticated, &session_, [this] {
        session_.on_token_refused({.status = http_status::unauthorised, .code = "unauthenticated"});
    });
    connect(&tickets_, &QtTicketProvider::device_refused, &session_, &LocalSession::reregister_device);

    connect(&push_, &PushClient::event_received, this, &ApiServices::on_event);
    connect(&push_, &PushClient::connected, this, [this](bool is_connected) {
        if (is_connected) session_.refresh();  // The member's own events may have been missed.
    });
}

ApiServices::~ApiServices() {
    push_.stop();
}

void ApiServices::on_session_changed() {
    const QString wanted = session_.is_signed_in() ? user_topic(session_.user_id()) : QString();
    if (wanted != user_channel_) {
        push_.unsubscribe(std::exchange(user_channel_, wanted));
        push_.subscribe(wanted);
    }
    if (session_.is_signed_in()) {
        push_.set_token(session_.access_token());
        push_.start();
    } else {
        push_.stop();
    }
}

void ApiServices::on_event(const QString& channel, const QJsonObject& envelope) {
    const QString type = envelope["type"].toString();
    const bool changes_access =
        type == "access.revoked" || type == "access.restored" || type == "session.replaced";
    if (channel == user_channel_ && changes_access) session_.refresh_paced();
}

}  // namespace halvorune::desktop::api
