// Sign-ins and their bearers, as the user pool issues them and as the API and push check them.
#pragma once

#include "stage/model/store.h"

namespace halvorune::stage {

SignIn& begin_sign_in(Store& store, const Settings& settings, const User& user);
// {"id_token", "access_token", "expires_in"}: what a renewal answers.
QJsonObject renewed_tokens(Store& store, const Settings& settings, const SignIn& sign_in);
// A new sign-in's tokens, with its "refresh_token".
QJsonObject first_tokens(Store& store, const Settings& settings, const User& user);

// Null for an unknown or expired bearer. The sign-in may have ended: see `end_reason`.
SignIn* sign_in_of(Store& store, const QString& bearer);
// Why the sign-in is over; empty while it stands.
QString end_reason(const SignIn& sign_in);

}  // namespace halvorune::stage
