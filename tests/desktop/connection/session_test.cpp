#include <QDirIterator>
#include <QScopeGuard>

#include "desktop/api/operations.h"
#include "desktop/core/device_file.h"
#include "desktop/core/profile.h"
#include "tests/desktop/connection/connection_fixture.h"

namespace halvorune::desktop::api {
namespace {

const QString token_endpoint = "/oauth2/token";

class SessionTest : public ConnectionFixture {
protected:
    bool has_saved_sign_in() { return QFile::exists(session().session_file()) && app.saved_refresh_token(); }
    bool has_nothing_saved() {
        return !QFile::exists(session().session_file()) && !app.saved_refresh_token();
    }
    DeviceFile device_file() { return read_device_file(device_file_path(app.config.profile)).value(); }

    QByteArray whole_profile() const {
        QByteArray bytes;
        for (QDirIterator entry(app.config.profile, QDir::Files, QDirIterator::Subdirectories);
             entry.hasNext();) {
            bytes += read_file(entry.next());
        }
        return bytes;
    }
};

TEST_F(SessionTest, ARestartRestoresTheSignInWithNoSecretInTheProfileOrTheLog) {
    static QString log;  // Before any redaction.
    QLoggingCategory::setFilterRules("halvorune.*=true");
    const auto previous_handler = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { log += text; });
    const auto restore_handler = qScopeGuard([&] { qInstallMessageHandler(previous_handler); });

    const QString first_token = app.sign_in(seeded::member).session().access_token();
    const QString device_id = session().device_id();
    app.launch();
    ASSERT_TRUE(becomes_signed_in());
    ASSERT_TRUE(run_until([&] { return app->push().is_connected(); }));

    EXPECT_EQ(session().email(), seeded::member);
    EXPECT_EQ(session().device_id(), device_id);
    EXPECT_EQ(stage.count("/_local/sign-in"), 1);
    EXPECT_EQ(stage.count("register_device"), 1);
#ifndef _WIN32  // Windows keeps the profile to its user by the folder's access list, which Qt shows as no
                // mode.
    EXPECT_FALSE(QFile::permissions(session().session_file()) & (QFile::ReadGroup | QFile::ReadOther));
#endif

    const QString written = log + whole_profile();
    EXPECT_TRUE(written.contains("restored the saved sign-in") && written.contains(seeded::member));
    for (const QString& secret : {first_token, session().access_token(), session().pool_access_token(),
                                  app.saved_refresh_token().value(), stage.password()}) {
        EXPECT_FALSE(written.contains(secret));
    }
}

TEST_F(SessionTest, AnOutageKeepsTheSavedSignIn) {
    using Delivery = stage::Fault::Delivery;
    app.sign_in(seeded::member);
    stage.clear_requests();
    stage.fail_next(token_endpoint, {.status = 200, .delivery = Delivery::cut_short});
    stage.fail_next(token_endpoint, {.status = 200, .delivery = Delivery::not_http});
    // A captive portal's page, and its redirect to it: not the service's refusal.
    stage.fail_next(token_endpoint, {.status = 200, .raw_body = "<html>Sign in to the hotel</html>"});
    stage.fail_next(token_endpoint, {.status = 302, .raw_body = ""});
    stage.fail_next(token_endpoint, {.status = 429});
    stage.fail_next("get_me", {.status = 200, .delivery = Delivery::cut_short});
    stage.fail_next("get_me");

    stage.set_api_up(false);
    app.launch();
    QTest::qWait(100);
    EXPECT_TRUE(has_saved_sign_in());
    stage.set_api_up(true);

    ASSERT_TRUE(becomes_signed_in());
    EXPECT_GE(stage.count(token_endpoint), 8);
    EXPECT_TRUE(has_saved_sign_in());
}

TEST_F(SessionTest, ARefusalForgetsTheSavedSignIn) {
    app.sign_in(seeded::member);
    stage.revoke_refresh_tokens();
    const QSignalSpy quietly(&app.launch().session(), &LocalSession::ended);
    ASSERT_TRUE(run_until([&] { return has_nothing_saved(); }));
    EXPECT_TRUE(quietly.empty());

    app.sign_in(seeded::member);
    stage.end_sign_ins(seeded::member, "idle");
    const QSignalSpy ended(&app.launch().session(), &LocalSession::ended);
    ASSERT_TRUE(run_until([&] { return has_nothing_saved(); }));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].value<LocalSession::Ended>(), LocalSession::Ended::unused_too_long);
    EXPECT_EQ(session().access_token(), "");
    EXPECT_EQ(session().last_email(), seeded::member);  // For telling whom the service signed out.
}

TEST_F(SessionTest, TheLaunchConfigurationsAccountWinsOverAnotherSavedOne) {
    app.sign_in(seeded::member);
    const QString members_device = session().device_id();

    app.config.sign_in = {.email = seeded::admin, .password = "wrong"};
    const QSignalSpy failed(&app.launch().session(), &LocalSession::sign_in_failed);
    ASSERT_TRUE(run_until([&] { return !failed.empty(); }));
    EXPECT_TRUE(has_saved_sign_in());

    app.config.sign_in->password = stage.password();
    stage.fail_next("/_local/sign-in", {}, 2);
    app.launch();
    ASSERT_TRUE(becomes_signed_in());
    EXPECT_EQ(session().email(), seeded::admin);
    EXPECT_NE(session().device_id(), members_device);
}

TEST_F(SessionTest, ARefusedKeychainWriteDoesNotLeaveThePreviousMembersToken) {
    app.sign_in(seeded::admin);
    app.keychain.refuses_writes = true;
    app.sign_in(seeded::viewer);
    EXPECT_FALSE(app.saved_refresh_token());
}

TEST_F(SessionTest, ATokenLeftInALockedKeychainDoesNotSignThePreviousMemberIn) {
    app.sign_in(seeded::admin);
    app.keychain.refuses_writes = app.keychain.refuses_removals = true;
    app.sign_in(seeded::viewer);

    app.keychain.refuses_writes = app.keychain.refuses_removals = false;
    const QSignalSpy changed(&app.launch().session(), &Session::changed);
    ASSERT_TRUE(run_until([&] { return has_nothing_saved() || session().is_signed_in(); }));
    EXPECT_TRUE(changed.empty());
}

TEST_F(SessionTest, ATokenRefusedDuringASignInLeavesTheEarlierOneSaved) {
    app.sign_in(seeded::admin);
    stage.fail_next("get_me", {.status = 401, .code = "unauthenticated"});
    EXPECT_EQ(await(session().sign_in(seeded::member, stage.password()))->status, 401);
    EXPECT_FALSE(session().is_signed_in());
    EXPECT_TRUE(has_saved_sign_in());
}

TEST_F(SessionTest, TokensAreRenewedAheadOfTimeAndHandedToThePushConnection) {
    stage.settings().token_lifetime = 4min;  // Already due.
    app.options.session.min_renewal_delay = 10ms;
    stage.hold_next(token_endpoint);
    const QString first_token = app.sign_in(seeded::member).session().access_token();
    const QString refresh_token = app.saved_refresh_token().value();
    const QSignalSpy renewed(&session(), &LocalSession::token_renewed);
    ASSERT_TRUE(is_held(token_endpoint));

    stage.settings().token_lifetime = std::chrono::days(40);  // Beyond a timer's range.
    stage.fail_next(token_endpoint, {}, 2);
    stage.release(token_endpoint);
    ASSERT_TRUE(run_until([&] { return renewed.count() == 2; }));
    EXPECT_NE(session().access_token(), first_token);
    EXPECT_EQ(app.saved_refresh_token(), refresh_token);
    EXPECT_TRUE(run_until([&] { return stage.push_messages().back()["token"] == session().access_token(); }));

    QTest::qWait(50);
    EXPECT_EQ(stage.count(token_endpoint), 4);
}

TEST_F(SessionTest, ARefusedTokenIsRenewedAndARefusedRenewalEndsTheSignIn) {
    app.sign_in(seeded::member);
    const QSignalSpy renewed(&session(), &LocalSession::token_renewed);
    const QSignalSpy ended(&session(), &LocalSession::ended);

    stage.fail_next("get_me", {.status = 401, .code = "unauthenticated"});
    stage.fail_next(token_endpoint, {.status = 200, .raw_body = "<html>Sign in to the hotel</html>"});
    EXPECT_FALSE(await(get_me(app->client())));
    ASSERT_TRUE(run_until([&] { return !renewed.empty(); }));
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(await(get_me(app->client())));

    stage.revoke_refresh_tokens();
    stage.close_push_connections(4401);
    ASSERT_TRUE(run_until([&] { return !ended.empty(); }));
    EXPECT_EQ(ended[0][0].value<LocalSession::Ended>(), LocalSession::Ended::refresh_refused);
    EXPECT_TRUE(has_nothing_saved());
}

TEST_F(SessionTest, SigningOutTellsTheServiceAndLeavesNothingBehind) {
    app.sign_in(seeded::member);
    const QSignalSpy changed(&session(), &Session::changed);
    session().sign_out();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(has_nothing_saved());
    ASSERT_TRUE(run_until([&] { return stage.count("sign_out") == 1 && stage.push_connections() == 0; }));
    EXPECT_EQ(stage.requests("sign_out")[0].email, seeded::member);
}

TEST_F(SessionTest, SigningOutInsideChangedSavesNobody) {
    const auto connection = QObject::connect(&app.launch().session(), &Session::changed, [&] {
        if (session().is_signed_in()) session().sign_out();
    });
    EXPECT_EQ(await(session().sign_in(seeded::member, stage.password()))->code, "cancelled");
    EXPECT_TRUE(has_nothing_saved());

    QObject::disconnect(connection);
    app.sign_in(seeded::member);
}

TEST_F(SessionTest, LateAnswersOfAnAbandonedSignInDoNotTouchTheNextMember) {
    app.launch();
    for (const QString step : {"/_local/sign-in", "get_me", "register_device"}) {
        SCOPED_TRACE(step.toStdString());
        stage.hold_next(step);
        const auto abandoned = session().sign_in(seeded::member, stage.password());
        ASSERT_TRUE(is_held(step));
        session().sign_out();
        EXPECT_EQ(await(abandoned)->code, "cancelled");

        ASSERT_EQ(await(session().sign_in(seeded::admin, stage.password())), std::nullopt);
        const QString device_id = session().device_id();
        release(step);
        EXPECT_EQ(session().email(), seeded::admin);
        EXPECT_EQ(session().device_id(), device_id);
        EXPECT_EQ(device_file().user_id, stage.user_id(seeded::admin));
        ASSERT_TRUE(run_until([&] { return app->push().is_connected() && app->client().is_idle(); }));
    }
}

TEST_F(SessionTest, ADeviceIdThatIsAnotherUsersIsReplacedOnce) {
    const QString taken = stage.add_device(seeded::viewer, app.launch().session().install_id());
    app.sign_in(seeded::member);
    EXPECT_EQ(stage.requests("register_device").front().body["id"].toString(), taken);
    EXPECT_NE(session().device_id(), taken);
    EXPECT_EQ(device_file().device_id, session().device_id());

    stage.fail_next("register_device", {.status = 409, .code = "conflict"}, 2);
    EXPECT_EQ(await(session().sign_in(seeded::admin, stage.password()))->status, 409);
    EXPECT_FALSE(session().is_signed_in());
}

TEST_F(SessionTest, ABurstOfAccessEventsReadsTheRecordOnceMoreAfterTheReadInFlight) {
    app.sign_in(seeded::viewer);
    const QSignalSpy changed(&session(), &Session::changed);
    const QSignalSpy events(&app->push(), &PushClient::event_received);
    const auto role = [&] { return session().role_in(stage.organisation_id()); };
    const QString topic = "/user/" + stage.user_id(seeded::viewer);
    const QJsonObject data{{"organisation_id", stage.organisation_id()}};
    constexpr int burst = 20'000;

    stage.clear_requests();
    stage.hold_next("get_me");
    refresh_local_session(&session());
    ASSERT_TRUE(is_held("get_me"));
    // The record changes after the held read has seen it, and then the events pour in.
    stage.call(seeded::admin, "deactivate_viewer", {{"viewer_id", stage.membership_id(seeded::viewer)}});
    for (int i = 0; i < burst; ++i) stage.publish(topic, "access.revoked", data);
    ASSERT_TRUE(run_until([&] { return events.count() > burst; }));
    EXPECT_EQ(stage.count("get_me"), 1);

    release("get_me");
    ASSERT_TRUE(run_until([&] { return !role(); }));
    ASSERT_TRUE(run_until([&] { return app->client().is_idle(); }));
    EXPECT_EQ(stage.count("get_me"), 2);
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace halvorune::desktop::api
