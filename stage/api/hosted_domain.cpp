// The OAuth 2.0 endpoints. No Google is behind them: the browser is whoever it says it is.
#include <QCryptographicHash>

#include <utility>

#include "stage/api/operations.h"
#include "stage/model/texts.h"
#include "stage/model/tokens.h"

namespace halvorune::stage {
namespace {

// The extra object carries the error under the two member names that OAuth 2.0 defines, so a
// standard client library can read it.
Refusal oauth_error(const QString& error, const QString& description) {
    return {status::bad_request, error, description, {{"error", error}, {"error_description", description}}};
}

// Takes a JSON value so that it serves both the query of the authorisation request and the body of
// the token request. A missing client ID is undefined and equals no text, so it is refused too.
void check_client(const QJsonValue& client_id) {
    if (client_id != app_client_id) throw oauth_error("invalid_client", "Unknown client");
}

// Faults found here are answered directly and not by a redirect, because until these checks pass
// the redirect URI isn't known to be one that may be used.
void check_authorisation_request(const Call& call) {
    check_client(call.params["client_id"]);
    const QUrl redirect(call.param("redirect_uri"));
    // The port is left out of the comparison, since a desktop app listens on whichever loopback
    // port is free: one on port 53124 passes, while the name localhost in place of the number does
    // not.
    if (redirect.scheme() != "http" || redirect.host() != "127.0.0.1" || redirect.path() != "/callback") {
        throw oauth_error("invalid_request", "The redirect URI isn't registered");
    }
    if (call.param("response_type") != "code" || call.param("identity_provider") != "Google" ||
        call.param("code_challenge_method") != "S256" || call.param("code_challenge").isEmpty() ||
        call.param("state").isEmpty()) {
        throw oauth_error("invalid_request", "Ask Google for a code, with a state and an S256 challenge");
    }
}

// Sends the browser back to the app with the outcome. The state is returned unchanged, for the
// client to match the answer to the request it made.
HttpResponse redirect_with(const Call& call, QJsonObject items) {
    items["state"] = call.param("state");
    QStringList query;
    // The query is joined by hand, so the values have to be encoded first: "a & b" becomes
    // "a%20%26%20b", where a bare ampersand would start a new item.
    for (const QString& key : items.keys())
        query += key + '=' + QUrl::toPercentEncoding(items[key].toString());
    QUrl location(call.param("redirect_uri"));
    location.setQuery(query.join('&'));
    return {.status = status::found, .location = location};
}

// Asks for the address, and sends the same request again with it as the hint.
HttpResponse account_chooser(const Call& call) {
    QString page = R"(<!doctype html><meta charset="utf-8"><title>Choose an account</title>)"
                   R"(<form style="font-family:sans-serif;margin:4em"><h1>Choose an account</h1>)";
    // Submitting the form replaces the query, so the original parameters travel along as hidden
    // fields; without them the second request would fail check_authorisation_request.
    for (const QString& name : call.params.keys()) {
        // The visible field has this name, and a hidden one beside it would send the hint twice.
        if (name == "login_hint") continue;
        page += QString(R"(<input type="hidden" name="%1" value="%2">)")
                    .arg(name, call.param(name).toHtmlEscaped());
    }
    page += R"(<input type="email" name="login_hint" autofocus required> <button>Continue</button></form>)";
    return {.content_type = "text/html; charset=utf-8", .body = page.toUtf8()};
}

QJsonObject exchange_code(const Call& call) {
    const AuthorisationCode* known = call.store.authorisation_codes.find(call.body["code"].toString());
    if (!known) throw oauth_error("invalid_grant", "Unknown or used code");
    // Copied because the pointer leads into the table, and the record it points to is removed
    // next.
    const AuthorisationCode code = *known;
    // Removed before the checks below, so a code is good for one attempt: a wrong verifier uses it
    // up as well.
    call.store.authorisation_codes.remove(
        [&](const AuthorisationCode& other) { return other.id == code.id; });

    const QByteArray verifier = call.body["code_verifier"].toString().toLatin1();
    // The hash of the verifier must give the challenge that came with the authorisation request,
    // which shows that the same client asks. The redirect URI must also be the one used then, port
    // included.
    if (base64_url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)) != code.challenge ||
        call.body["redirect_uri"] != code.redirect_uri) {
        throw oauth_error("invalid_grant", "The code was issued to another request");
    }
    User& user = call.store.users.at(code.user_id);
    // Set when a code is redeemed; choosing the account in the browser doesn't do it.
    user.uses_google = true;
    return first_tokens(call.store, call.service.settings, user);
}

// The pool knows nothing of sign-ins that the API has ended: their new bearers are refused there.
QJsonObject renew(const Call& call) {
    const QString token = call.body["refresh_token"].toString();
    const SignIn* sign_in =
        call.store.sign_ins.first([&](const SignIn& s) { return s.refresh_token == token; });
    // The empty token has to be ruled out even when a record was found, since sign_out blanks the
    // token and an empty one would match a signed-out record.
    if (token.isEmpty() || !sign_in) throw oauth_error("invalid_grant", "The refresh token was revoked");
    return renewed_tokens(call.store, call.service.settings, *sign_in);
}

}  // namespace

HttpResponse authorise_with_google(const Call& call) {
    check_authorisation_request(call);
    Browser& browser = call.service.browser;
    // Reading the flag also resets it, so one request is declined and the next goes through.
    if (std::exchange(browser.declines_next, false)) {
        return redirect_with(call, {{"error", "access_denied"}, {"error_description", "Declined"}});
    }
    // An account set on the browser wins over the hint in the request. With neither, the chooser
    // is shown, and its form comes back here with the hint filled in.
    const QString email =
        browser.google_account.isEmpty() ? call.param("login_hint") : browser.google_account;
    if (email.isEmpty()) return account_chooser(call);

    const User* user = call.store.find_user(email.toLower());
    // An unknown address is turned away and not added; users are added by address when they are
    // invited to an organisation.
    if (!user) {
        return redirect_with(call, {{"error", "invalid_request"},
                                    {"error_description", "No Halvorune account for " + email + '.'}});
    }
    // Keeps the challenge and the redirect URI with the code, because exchange_code sees a
    // separate request and has to compare against them.
    const AuthorisationCode& code =
        call.store.authorisation_codes.add({.id = random_secret(),
                                            .user_id = user->id,
                                            .challenge = call.param("code_challenge"),
                                            .redirect_uri = call.param("redirect_uri")});
    return redirect_with(call, {{"code", code.id}});
}

HttpResponse grant_tokens(const Call& call) {
    check_client(call.body["client_id"]);
    if (call.body["grant_type"] == "authorization_code") return json_response(exchange_code(call));
    if (call.body["grant_type"] == "refresh_token") return json_response(renew(call));
    throw oauth_error("unsupported_grant_type", "Unknown grant type");
}

}  // namespace halvorune::stage
