#include "tests/support/stage_client.h"

#include <QNetworkRequest>

#include "base/build_info.h"
#include "tests/support/await.h"

namespace halvorune::test {

using namespace std::chrono_literals;
using desktop::api::ApiServices;

StageClient::StageClient(stage::Stage& stage, const QString& email)
    : config(*desktop::validate_launch_config(stage.launch_config(email), false)), stage_(stage) {
    config.profile = profile_.path();
    options.session.first_retry_delay = options.push.first_reconnect_delay = 10ms;
    options.session.max_retry_delay = options.push.max_reconnect_delay = 100ms;
    options.tickets.first_retry_delay = options.sign_in.first_sign_out_retry = 10ms;
    options.sign_in.google.ports = {0};  // Any free one, since tests run side by side.
}

ApiServices& StageClient::launch() {
    services_.reset();
    services_ = std::make_unique<ApiServices>(config, program_version, &keychain,
                                              std::bind_front(&StageClient::open_in_browser, this), options);
    services_->start();
    return *services_;
}

ApiServices& StageClient::sign_in(const QString& email) {
    if (!services_) launch();
    const auto result = await(services_->sign_in().with_password(email, stage_.password()));
    if (!result) throw std::runtime_error("can't sign in: " + result.error().code.toStdString());

    // The member is read once more when the connection comes up.
    const auto is_settled = [&] {
        return stage_.subscribers(desktop::api::user_topic(stage_.user_id(email))) > 0 &&
               services_->push().is_connected() && services_->client().is_idle();
    };
    if (!run_until(is_settled)) throw std::runtime_error("the push connection didn't come up");
    return *services_;
}

std::optional<QString> StageClient::saved_refresh_token() {
    return keychain.read(desktop::api::SavedSignIn(config, keychain).refresh_token_key());
}

bool StageClient::open_in_browser(const QUrl& url) {
    opened_urls.push_back(url);
    if (browser_follows_urls) browser_.get(QNetworkRequest(url));
    return true;
}

}  // namespace halvorune::test
