// What is kept of a sign-in between runs. session.json says which API and which member it belongs to; the
// refresh token is in the keychain, and never in a file. UI thread only.
#pragma once

#include "desktop/api/records.h"
#include "desktop/connection/session/keychain.h"
#include "desktop/core/launch_config.h"

namespace halvorune::desktop::api {

class SavedSignIn {
public:
    struct Saved {
        QString refresh_token;
        QString user_id;  // Whose token it should be.
        QString email;
    };

    SavedSignIn(const LaunchConfig& config, Keychain& keychain) : config_(config), keychain_(keychain) {}

    QString session_file() const;

    // Names the API and the profile, so that no two deployments or profiles share a token.
    QString refresh_token_key() const;

    // Nothing unless there is one that this launch may use.
    std::optional<Saved> read_saved() const;

    // A failure of either costs only the next run's restore, and is logged.
    void save_sign_in(const Me& member) const;
    void keep_refresh_token(const QString& token) const;

    void erase() const;

private:
    const LaunchConfig& config_;
    Keychain& keychain_;
};

}  // namespace halvorune::desktop::api
