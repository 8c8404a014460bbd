#include "desktop/api/operations.h"
#include "desktop/core/device_file.h"
#include "desktop/core/profile.h"
#include "tests/desktop/connection/connection_fixture.h"

namespace halvorune::desktop::api {
namespace {

const QString newcomer = "new+tag@example.test";
const QString new_password = "a new long password";

class SignIn : public ConnectionFixture {
protected:
    void SetUp() override { app.launch(); }

    SignInService& dialogue() { return app->sign_in(); }

    void expect_registered_as(const QString& email) {
        EXPECT_EQ(session().email(), email);
        const auto registrations = stage.requests("register_device");
        ASSERT_FALSE(registrations.empty());
        EXPECT_EQ(registrations.back().email, email);
        EXPECT_EQ(registrations.back().body["id"].toString(), session().device_id());
        EXPECT_EQ(read_device_file(device_file_path(app.config.profile))->user_id, stage.user_id(email));
        EXPECT_TRUE(app.saved_refresh_token());
    }
};

TEST_F(SignIn, ByPassword) {
    EXPECT_EQ(await(dialogue().start(" Nobody@Example.test ")).error().message, "nobody@example.test");
    EXPECT_EQ(await(dialogue().start(" Member@Example.test "))->next, SignInNext::password);
    EXPECT_EQ(await(dialogue().with_password(seeded::member, "wrong")).error().code, "wrong_password");

    const auto first = dialogue().with_password(" Member@Example.test ", stage.password());
    EXPECT_EQ(await(dialogue().with_password(seeded::admin, stage.password())).error().code, "busy");
    ASSERT_TRUE(await(first));
    expect_registered_as(seeded::member);
    EXPECT_EQ(session().role_in(stage.organisation_id()), Role::member);

    ASSERT_TRUE(await(get_me(app->client())));
    const auto headers = stage.requests("get_me").back().headers;
    EXPECT_EQ(headers["x-halvorune-device"], session().device_id());
    EXPECT_EQ(headers["x-halvorune-client"], "app/" + app->client().version());
}

TEST_F(SignIn, ByCodeAndThenAFirstPassword) {
    stage.add_account({.email = newcomer, .has_password = false});
    EXPECT_EQ(*await(dialogue().start(newcomer)), (SignInStart{.next = SignInNext::code, .code_sent = true}));
    stage.expire_codes();
    EXPECT_EQ(await(dialogue().start(newcomer))->next, SignInNext::new_code);
    EXPECT_TRUE(*await(dialogue().send_new_code(newcomer)));

    EXPECT_EQ(*await(dialogue().with_code(newcomer, stage.last_code(newcomer))), SignInMethods{});
    EXPECT_FALSE(session().is_signed_in());

    EXPECT_EQ(await(dialogue().choose_password("short")).error().code, "weak_password");
    EXPECT_TRUE(await(dialogue().choose_password(new_password))->password);
    expect_registered_as(newcomer);
    EXPECT_EQ(await(dialogue().choose_password(new_password)).error().message, "Not signed in by a code");
}

TEST_F(SignIn, ByCodeAtOnceWhenTheAccountHasAMethod) {
    ASSERT_TRUE(await(dialogue().send_new_code(seeded::viewer)));
    stage.fail_next("get_me", {.status = 404, .code = "no_account"});
    EXPECT_EQ(await(dialogue().with_code(seeded::viewer, stage.last_code(seeded::viewer))).error(),
              (ApiError{403, "no_account", seeded::viewer}));

    ASSERT_TRUE(await(dialogue().send_new_code(seeded::viewer)));
    EXPECT_TRUE(await(dialogue().with_code(seeded::viewer, stage.last_code(seeded::viewer)))->password);
    expect_registered_as(seeded::viewer);
}

TEST_F(SignIn, WithGoogle) {
    stage.add_account({.email = newcomer, .has_password = false, .uses_google = true});
    EXPECT_EQ(await(dialogue().start(newcomer))->next, SignInNext::google);
    const Result<QString> account = await(dialogue().with_google(newcomer.toUpper(), true));
    ASSERT_TRUE(account) << qPrintable(account.error().message);
    EXPECT_EQ(*account, newcomer);
    expect_registered_as(newcomer);
}

TEST_F(SignIn, GooglesRefusalsSayWhoseAccountWasWrong) {
    const struct {
        QString google_account;
        bool for_invitation;
        ApiError error;
    } cases[] = {
        {"Stranger@example.test", false, {403, "no_account", "stranger@example.test"}},
        {"stranger@example.test", true, {0, "wrong_google", seeded::viewer}},
        {seeded::member, true, {0, "wrong_google", seeded::viewer}},
    };
    for (const auto& [google_account, for_invitation, error] : cases) {
        stage.set_google_account(google_account);
        EXPECT_EQ(await(dialogue().with_google(seeded::viewer, for_invitation)).error(), error)
            << qPrintable(google_account);
    }
    stage.decline_next_google_sign_in();
    EXPECT_EQ(await(dialogue().with_google(seeded::viewer, false)).error().code, "cancelled");
    EXPECT_FALSE(session().is_signed_in());
}

TEST_F(SignIn, AGoogleAttemptEndsOnceAndItsLateTokensAreDropped) {
    app.browser_follows_urls = false;
    const auto replaced = dialogue().with_google(seeded::member, false);
    dialogue().reopen_browser();
    EXPECT_EQ(app.opened_urls.at(1), app.opened_urls.at(0));

    app.browser_follows_urls = true;
    stage.hold_next("/oauth2/token");
    const auto cancelled = dialogue().with_google(seeded::member, false);
    EXPECT_EQ(await(replaced).error().message, "Another sign-in started");
    ASSERT_TRUE(is_held("/oauth2/token"));
    dialogue().cancel();
    EXPECT_EQ(await(cancelled).error().code, "cancelled");

    // The stale tokens arrive while the next attempt waits for its own.
    stage.release("/oauth2/token");
    EXPECT_EQ(*await(dialogue().with_google(seeded::admin, false)), seeded::admin);
    EXPECT_EQ(stage.requests("get_me").front().email, seeded::admin);
}

TEST_F(SignIn, GoogleIsGivenUpWhenTheBrowserNeverComesBack) {
    app.browser_follows_urls = false;
    app.options.sign_in.google.answer_wait = 10ms;
    app.launch();
    EXPECT_EQ(await(dialogue().with_google(seeded::member, false)).error().message, "Google didn't answer");
}

TEST_F(SignIn, OnlyAResetSignsTheOtherDevicesOut) {
    for (const PasswordCode kind : {PasswordCode::first_password, PasswordCode::reset}) {
        ASSERT_TRUE(await(dialogue().send_password_code(seeded::member)));
        const QString code = stage.last_code(seeded::member);
        ASSERT_TRUE(await(dialogue().set_password_with_code(seeded::member, code, new_password, kind)));
        EXPECT_TRUE(session().is_signed_in());
        ASSERT_TRUE(run_until([&] { return app->client().is_idle(); }));
        EXPECT_EQ(stage.count("sign_out_other_sessions"), kind == PasswordCode::reset ? 1 : 0);
    }
}

TEST_F(SignIn, AChangedPasswordSignsTheOtherDevicesOutThroughAnOutage) {
    EXPECT_EQ(await(dialogue().change_password(stage.password(), new_password)).error().code,
              "unauthenticated");
    test::StageClient other(stage);
    const QSignalSpy other_ended(&other.sign_in(seeded::member).session(), &LocalSession::ended);
    app.sign_in(seeded::member);

    EXPECT_EQ(await(dialogue().change_password("wrong", new_password)).error().code, "wrong_password");
    stage.fail_next("sign_out_other_sessions", {}, 5);
    ASSERT_TRUE(await(dialogue().change_password(stage.password(), new_password)));
    ASSERT_TRUE(run_until([&] { return stage.count("sign_out_other_sessions") == 6; }));

    other->session().refresh();
    ASSERT_TRUE(run_until([&] { return !other_ended.empty(); }));
    EXPECT_EQ(other_ended[0][0].value<LocalSession::Ended>(), LocalSession::Ended::signed_out_elsewhere);
    EXPECT_FALSE(other.saved_refresh_token());
    EXPECT_TRUE(session().is_signed_in());
}

}  // namespace
}  // namespace halvorune::desktop::api
