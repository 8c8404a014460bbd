// Signing in with Google in the system's browser: OAuth 2.0's authorisation code flow with PKCE, one attempt
// at a time. UI thread only.
#pragma once

#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

#include "desktop/api/futures.h"
#include "desktop/connection/sign_in/loopback_redirect.h"
#include "desktop/connection/sign_in/tokens.h"

namespace halvorune::desktop::api {

class HostedDomain;

// Answers whether a browser opened.
using OpenInBrowser = std::function<bool(const QUrl&)>;

struct GoogleOptions {
    std::vector<quint16> ports = {47613, 47614, 47615};  // The ones that the hosted domain redirects to.
    std::chrono::milliseconds answer_wait = std::chrono::minutes(10);
};

QString pkce_challenge(const QString& verifier);

class GoogleSignIn final : public QObject {
public:
    // Signs the member in with the tokens of the account that has this address.
    using Adopt = std::function<QFuture<std::optional<ApiError>>(const Tokens&, const QString& email)>;

    // Without a hosted domain every attempt fails.
    GoogleSignIn(HostedDomain* domain, OpenInBrowser open_in_browser, Adopt adopt,
                 const GoogleOptions& options);
    ~GoogleSignIn() override;

    // As `SignInService::with_google` and its companions.
    QFuture<Result<QString>> start(const QString& email, bool for_invitation);
    void reopen_browser();
    void cancel();

private:
    struct GoogleAttempt;

    void google_answered(const QUrlQuery& query);
    void on_tokens(const Result<Tokens>& tokens);
    void finish_google(const Result<QString>& result);

    HostedDomain* domain_;
    OpenInBrowser open_in_browser_;
    Adopt adopt_;
    LoopbackRedirect redirect_;
    QTimer answer_timer_;
    std::unique_ptr<GoogleAttempt> attempt_;
};

}  // namespace halvorune::desktop::api
