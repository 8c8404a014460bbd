// The user pool's OAuth 2.0 endpoints: signing in with Google, and renewing a sign-in. UI thread only.
#pragma once

#include "desktop/connection/http/http.h"
#include "desktop/connection/http/http_client.h"
#include "desktop/connection/sign_in/tokens.h"

namespace halvorune::desktop::api {

class HostedDomain {
public:
    HostedDomain(QUrl base_url, QString client_id);

    // The page to open in the browser. `challenge` is PKCE's, by the method S256.
    QUrl authorize_url(const QString& redirect_uri, const QString& challenge, const QString& state,
                       const QString& login_hint) const;

    QFuture<Result<Tokens>> exchange_code(const QString& code, const QString& verifier,
                                          const QString& redirect_uri);
    QFuture<Result<Tokens>> refresh(const QString& refresh_token);

    void set_limits(AnswerLimits limits) { limits_ = limits; }

private:
    QFuture<Result<Tokens>> request_tokens(const FormItems& form);

    QUrl base_url_;
    QString client_id_;
    AnswerLimits limits_;
    HttpClient http_;
};

}  // namespace halvorune::desktop::api
