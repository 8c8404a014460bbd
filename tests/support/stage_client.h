// One install of the program, as far as its connection goes, pointed at a stage: a profile and a keychain
// that outlast a restart, and a browser. Its retries are quick, so that tests needn't wait for them.
#pragma once

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include "desktop/connection/api_services.h"
#include "stage/stage.h"

namespace halvorune::test {

class StageClient {
public:
    class Keychain final : public desktop::api::MemoryKeychain {
    public:
        bool write(const QString& key, const QString& secret) override {
            return !refuses_writes && MemoryKeychain::write(key, secret);
        }
        void remove(const QString& key) override {
            if (!refuses_removals) MemoryKeychain::remove(key);
        }
        bool refuses_writes = false;
        bool refuses_removals = false;
    };

    // With an address, the launch configuration signs in as that account.
    explicit StageClient(stage::Stage& stage, const QString& email = {});

    // Ends the run that is going on, if any, and starts another with `config` and `options` as they stand.
    desktop::api::ApiServices& launch();

    // Launches if need be, signs in by password and waits for the push connection. Throws when that fails.
    desktop::api::ApiServices& sign_in(const QString& email);

    desktop::api::ApiServices* operator->() { return services_.get(); }

    // What the keychain holds for this install.
    std::optional<QString> saved_refresh_token();

    desktop::LaunchConfig config;
    desktop::api::ConnectionOptions options;
    Keychain keychain;

    std::vector<QUrl> opened_urls;
    bool browser_follows_urls = true;  // Redirects included, as a member who agrees to everything would.

private:
    bool open_in_browser(const QUrl& url);

    stage::Stage& stage_;
    QTemporaryDir profile_;
    QNetworkAccessManager browser_;
    std::unique_ptr<desktop::api::ApiServices> services_;
};

}  // namespace halvorune::test
