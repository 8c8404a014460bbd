#include <QRegularExpression>
#include <QUrlQuery>

#include "tests/stage/clients.h"

namespace halvorune::stage {
namespace {

// The example pair of RFC 7636, appendix B.
const QString verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const QString challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
const QString redirect = "http://127.0.0.1:47613/callback";

class SignInTest : public StageTest {
protected:
    Reply with_password(const QString& email, const QString& password) {
        return http.post("/_local/sign-in", {{"email", email}, {"password", password}});
    }

    Reply grant(const QString& form) {
        return Http::finish(http.begin("POST", "/oauth2/token",
                                       {{"Content-Type", "application/x-www-form-urlencoded"}},
                                       ("client_id=" + stage.client_id() + '&' + form).toUtf8()));
    }

    Reply open_authorisation(const QString& email) {
        const QString query =
            "response_type=code&identity_provider=Google&state=xyz&code_challenge_method=S256"
            "&client_id=%1&redirect_uri=%2&code_challenge=%3&login_hint=%4";
        return http.get("/oauth2/authorize?" + query.arg(stage.client_id(), redirect, challenge, email));
    }

    QUrlQuery authorise(const QString& email) { return QUrlQuery(open_authorisation(email).location); }

    Reply exchange(const QUrlQuery& answer, const QString& proof) {
        return grant(QString("grant_type=authorization_code&code=%1&code_verifier=%2&redirect_uri=%3")
                         .arg(answer.queryItemValue("code"), proof, redirect));
    }
};

TEST_F(SignInTest, APasswordSignInRenewsUntilItIsEnded) {
    EXPECT_EQ(with_password(seeded::member, "not the password").status, 401);
    const Reply tokens = with_password(seeded::member, stage.password());
    const QString renewal = "grant_type=refresh_token&refresh_token=" + tokens.text("refresh_token");

    // The shell signs out when the session seems to end within a fortnight, so a renewal must not move it.
    const auto session_end = [&](const Reply& me) {
        return QDateTime::fromString(me.json().value("session")["expires_at"].toString(), Qt::ISODateWithMs);
    };
    const QDateTime ends_at = session_end(http.get("/v1/me", tokens.text("id_token")));
    EXPECT_GT(ends_at, QDateTime::currentDateTimeUtc().addDays(14));

    stage.expire_tokens();
    EXPECT_EQ(http.get("/v1/me", tokens.text("id_token")).text("code"), "unauthenticated");
    const Reply renewed = grant(renewal);
    EXPECT_EQ(http.get("/v1/me", renewed.text("access_token")).status, 401);
    const Reply me = http.get("/v1/me", renewed.text("id_token"));
    EXPECT_EQ(me.json().value("user")["email"], seeded::member);
    EXPECT_EQ(session_end(me), ends_at);

    EXPECT_EQ(stage.call(seeded::member, "sign_out_other_sessions").status, 204);
    const Reply ended = http.get("/v1/me", renewed.text("id_token"));
    EXPECT_EQ(ended.text("code"), "session_ended");
    EXPECT_EQ(ended.text("reason"), "signed_out");

    stage.revoke_refresh_tokens();
    EXPECT_EQ(grant(renewal).text("error"), "invalid_grant");
    EXPECT_EQ(grant("grant_type=refresh_token&refresh_token=").text("error"), "invalid_grant");
}

TEST_F(SignInTest, AnInvitedViewerSignsInByCodeAndChoosesAPassword) {
    const QString email = "new@example.test";
    const QJsonObject address{{"email", email}};
    const auto with_code = [&](const QString& code) {
        return http.post("/sign-in/code", {{"email", email}, {"code", code}});
    };
    EXPECT_EQ(http.post("/sign-in/start", address).text("code"), "no_account");
    stage.call(seeded::admin, "add_viewer", {}, address);
    EXPECT_EQ(http.post("/sign-in/start", address).json(),
              (QJsonObject{{"next", "code"}, {"code_sent", true}}));
    EXPECT_EQ(http.post("/sign-in/new-code", address).text("code"), "rate_limited");

    const QString first = stage.last_code(email);
    for (int guess = 1; guess < 5; ++guess) EXPECT_EQ(with_code("000000").text("code"), "code_invalid");
    EXPECT_EQ(with_code("000000").text("code"), "code_locked");
    EXPECT_EQ(with_code(first).text("code"), "code_locked");
    EXPECT_EQ(http.post("/sign-in/start", address).text("reason"), "too_many_attempts");

    http.post("/sign-in/new-code", address);
    const QString second = stage.last_code(email);
    EXPECT_EQ(with_code(first).text("code"), "code_replaced");
    const QString token = with_code(second).text("id_token");
    EXPECT_EQ(with_code(second).text("code"), "code_invalid");

    EXPECT_EQ(http.post("/sign-in/password", {{"password", "short"}}, token).text("code"), "weak_password");
    http.post("/sign-in/password", {{"password", "long enough now"}}, token);
    EXPECT_EQ(with_password(email, "long enough now").status, 200);
}

TEST_F(SignInTest, APasswordChangesByTheOldOneOrByACode) {
    const QJsonObject change{{"previous_password", "wrong"}, {"proposed_password", "a new password"}};
    EXPECT_EQ(http.post("/_local/change-password", change, stage.issue_token(seeded::member)).status, 400);

    const auto reset = [&] {
        return http.post("/sign-in/password-with-code", {{"email", seeded::member},
                                                         {"code", stage.last_code(seeded::member)},
                                                         {"password", "a new password"}});
    };
    http.post("/sign-in/password-code", {{"email", seeded::member}});
    stage.expire_codes();
    EXPECT_EQ(reset().text("code"), "code_expired");
    http.post("/sign-in/password-code", {{"email", seeded::member}});
    EXPECT_EQ(reset().status, 200);
    EXPECT_EQ(with_password(seeded::member, stage.password()).status, 401);
    EXPECT_EQ(with_password(seeded::member, "a new password").status, 200);
}

TEST_F(SignInTest, AGoogleCodeNeedsItsVerifierAndWorksOnce) {
    EXPECT_EQ(authorise("nobody@example.test").queryItemValue("error_description", QUrl::FullyDecoded),
              "No Halvorune account for nobody@example.test.");
    EXPECT_EQ(exchange(authorise(seeded::viewer), challenge).text("error"), "invalid_grant");

    const QUrlQuery answer = authorise(seeded::viewer);
    EXPECT_EQ(answer.queryItemValue("state"), "xyz");
    EXPECT_EQ(http.get("/v1/me", exchange(answer, verifier).text("id_token")).status, 200);
    EXPECT_EQ(exchange(answer, verifier).text("error"), "invalid_grant");
}

TEST_F(SignInTest, WithNoHintGoogleAsksForTheAddressAndCarriesTheRequestOn) {
    const QString page = open_authorisation("").bytes;
    QUrlQuery form{{"login_hint", seeded::viewer}};
    for (const auto& field : QRegularExpression(R"re(name="(\w+)" value="(.*?)")re").globalMatch(page)) {
        form.addQueryItem(field.captured(1), field.captured(2));
    }
    const QUrlQuery answer(http.get("/oauth2/authorize?" + form.query()).location);
    EXPECT_EQ(exchange(answer, verifier).status, 200);
}

TEST_F(SignInTest, ADeviceIdBelongsToOneUser) {
    const QJsonObject device{
        {"id", "DEV0123456789abcde"}, {"platform", "windows"}, {"os", "Any"}, {"app_version", "1.0.0"}};
    EXPECT_EQ(stage.call(seeded::member, "register_device", {}, device).status, 201);
    EXPECT_EQ(stage.call(seeded::member, "register_device", {}, device).status, 200);
    EXPECT_EQ(stage.call(seeded::viewer, "register_device", {}, device).status, 409);
}

}  // namespace
}  // namespace halvorune::stage
