/*
 * Drives a staged API through two routes: raw HTTP requests, where the path, token and status
 * matter, and stage.call, which runs a named operation as a seeded account. PushListener adds a
 * third view, collecting the events that those calls publish. The tests use the stage, http and
 * org members of StageTest, and most are scripts in which one step sets up the state that the next
 * step checks. Reordering calls inside such a test therefore changes what it proves.
 */
#include "tests/stage/clients.h"

namespace halvorune::stage {
namespace {

using ApiTest = StageTest;

// Keeps one entry per item, in page order; an item without the key, or with a value that is not a
// string, yields an empty string instead of being skipped.
QStringList column(const QJsonObject& page, const QString& key) {
    QStringList values;
    for (const QJsonValue item : page["items"].toArray()) values += item[key].toString();
    return values;
}

TEST_F(ApiTest, RefusesStrangersLowRolesAndOtherOrganisationsRecords) {
    const QString viewer = stage.issue_token(seeded::viewer);
    const QString member = stage.issue_token(seeded::member);
    const QString admin = stage.issue_token(seeded::admin);
    const QString platform = stage.issue_token(seeded::platform_admin);
    // The statuses separate the causes: 401 for an empty or altered token, 403 for a valid token
    // without the right, 422 for a bad query. The two paths ending in a record id expect 404
    // rather than 403. A limit of 101 must be refused, not lowered to fit.
    const struct {
        QString path;
        QString token;
        int status;
    } cases[] = {
        {org("/channels"), viewer, 200},
        {org("/channels"), "", 401},
        {org("/channels"), viewer + "x", 401},
        {org("/channels"), stage.issue_token(seeded::outsider), 403},
        {org("/channels/" + stage.channel_id("Paddock")), admin, 404},
        {org("/channels?colour=red"), admin, 422},
        {org("/channels?organisation=Demo"), admin, 422},
        {org("/channels?limit=101"), admin, 422},
        {org("/broadcasts"), viewer, 403},
        {org("/broadcasts"), member, 200},
        {org("/broadcasts?from=yesterday"), member, 422},
        {org("/viewers/" + stage.membership_id(seeded::admin)), member, 404},
        {org("/team-members"), member, 403},
        {org("/team-members"), platform, 200},
        {"/v1/organisations", admin, 403},
        {"/v1/organisations", platform, 200},
    };
    for (const auto& [path, token, status] : cases) {
        // The path is printed on failure because the loop shares one source line between the rows.
        EXPECT_EQ(http.get(path, token).status, status) << path.toStdString();
    }
}

TEST_F(ApiTest, PointsAtTheFieldThatItRefuses) {
    const QString admin = stage.issue_token(seeded::admin);
    const struct {
        QString path;
        QJsonObject body;
        QString pointer;
    } cases[] = {
        {"/channels", {{"name", " main "}}, "/name"},
        {"/channels", {{"name", "Two\nlines"}}, "/name"},
        {"/channels", {{"name", QString(101, 'x')}}, "/name"},
        {"/channels", {{"name", "Pit"}, {"colour", "red"}}, "/colour"},
        {"/viewers", {{"email", "Member@example.test"}}, "/email"},
        {"/team-members", {{"email", "new@example.test"}, {"role", "viewer"}}, "/role"},
    };
    for (const auto& [path, body, pointer] : cases) {
        const Reply reply = http.post(org(path), body, admin);
        EXPECT_EQ(reply.status, 422);
        // Only the first error is compared, so a body should hold a single mistake; the row with
        // "colour" pairs it with a valid name for that reason.
        EXPECT_EQ(reply.json().value("errors")[0]["pointer"].toString(), pointer);
    }
}

TEST_F(ApiTest, TitlesFlowFromTheRunSheetAndBack) {
    const QJsonObject channel{{"channel_id", stage.channel_id()}};
    const auto call = [&](const QString& operation, const QJsonObject& params, const QJsonObject& body = {}) {
        return stage.call(seeded::member, operation, params, body).body;
    };
    call("set_run_sheet", channel, {{"titles", QJsonArray{"Heat 1", "Heat 2", "Final"}}});
    // Subscribing after the run sheet is set keeps that call out of the event list compared below.
    PushListener viewer(stage, stage.issue_token(seeded::viewer));
    ASSERT_EQ(viewer.subscribe(stage.live_topic()), "ack");

    const QJsonObject uplink{{"uplink_session_id", stage.start_uplink(stage.channel_id())}};
    // The channel already has an uplink, so a second device is turned away.
    EXPECT_EQ(
        call("start_uplink_session", channel, {{"device_id", stage.add_device(seeded::member)}})["code"],
        "channel_in_use");
    const QJsonObject live = call("go_live", channel);
    EXPECT_EQ(live["title"], "Heat 1");
    EXPECT_EQ(call("get_channel", channel).value("live_broadcast")["id"], live["id"]);

    const QJsonObject broadcast{{"broadcast_id", live["id"]}};
    EXPECT_EQ(call("stop_broadcast", broadcast)["state"], "ended");
    // Stopping twice is an error, not a silent success.
    EXPECT_EQ(call("stop_broadcast", broadcast)["code"], "not_live");
    EXPECT_EQ(call("get_channel", channel)["up_next_title"], "Heat 2");

    EXPECT_EQ(call("end_uplink_session", uplink)["state"], "ended");
    // "Heat 1" was used up by the broadcast, leaving two of the three titles. The extra
    // parentheses stop the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(call("get_run_sheet", channel)["titles"], (QJsonArray{"Heat 2", "Final"}));
    // The whole string is compared, so order counts, and an extra event from the refused start or
    // the repeated stop would fail it.
    EXPECT_EQ(viewer.take_event_types(),
              "channel.state_changed broadcast.started channel.state_changed broadcast.ended "
              "channel.state_changed channel.state_changed");

    // With an uplink running again, the empty run sheet is what blocks going live.
    call("set_run_sheet", channel, {{"titles", QJsonArray()}});
    stage.start_uplink(stage.channel_id());
    EXPECT_EQ(call("go_live", channel)["code"], "title_required");
}

TEST_F(ApiTest, PagesOfHistoryDoNotShiftWhenABroadcastIsAdded) {
    const auto page = [&](const QJsonObject& params) {
        return stage.call(seeded::member, "list_broadcasts", params).body;
    };
    const QJsonObject first = page({{"limit", 2}});
    EXPECT_EQ(column(first, "title"), (QStringList{"Morning heats", "Course fly-over"}));

    const QDateTime noon = QDateTime::currentDateTimeUtc();
    // Added between the two page reads on purpose. Skipping two rows by offset would now give
    // "Course fly-over" again, since "Newest" pushes it to third place; the cursor must continue
    // at "Opening ceremony".
    stage.add_ended_broadcast({stage.channel_id(), "Newest", noon});
    const QJsonObject second = page({{"limit", 2}, {"cursor", first["next_cursor"]}});
    EXPECT_EQ(column(second, "title"), QStringList{"Opening ceremony"});
    // isNull is false for an absent key, so the last page must carry an explicit null cursor.
    EXPECT_TRUE(second["next_cursor"].isNull());

    // Milliseconds are kept so that the bound equals the time given to "Newest". At that instant
    // "from" includes the broadcast and "to" leaves it out; "Course fly-over" is dropped by the
    // channel filter.
    const QString bound = noon.toString(Qt::ISODateWithMs);
    EXPECT_EQ(column(page({{"from", bound}}), "title"), QStringList{"Newest"});
    EXPECT_EQ(column(page({{"to", bound}, {"channel_id", stage.channel_id()}}), "title"),
              (QStringList{"Morning heats", "Opening ceremony"}));
}

TEST_F(ApiTest, KeepsTheLastAdmin) {
    // The caller is the seeded admin throughout, so the last call fails with 403: by then that
    // account has demoted itself, which was possible only after a second admin existed.
    const auto set_role = [&](const QString& email, const QString& role) {
        return stage.call(seeded::admin, "change_team_member_role",
                          {{"membership_id", stage.membership_id(email)}}, {{"role", role}});
    };
    EXPECT_EQ(set_role(seeded::admin, "member").body["code"], "last_admin");
    EXPECT_EQ(set_role(seeded::member, "admin").status, 200);
    EXPECT_EQ(set_role(seeded::admin, "member").status, 200);
    EXPECT_EQ(set_role(seeded::admin, "admin").status, 403);
}

TEST_F(ApiTest, PushGrantsTopicsByRoleAndStopsAtDeactivation) {
    PushListener stranger(stage, "eyJ.no.token");
    EXPECT_EQ(stranger.subscribe(stage.live_topic()), "");
    EXPECT_EQ(stranger.close_code(), 4401);

    PushListener viewer(stage, stage.issue_token(seeded::viewer));
    EXPECT_EQ(viewer.subscribe(stage.control_room_topic()), "forbidden");
    EXPECT_EQ(viewer.subscribe("/user/" + stage.user_id(seeded::admin)), "forbidden");
    EXPECT_EQ(viewer.subscribe("/org/" + stage.other_organisation_id() + "/live"), "forbidden");
    ASSERT_EQ(viewer.subscribe("/user/" + stage.user_id(seeded::viewer)), "ack");
    ASSERT_EQ(viewer.subscribe(stage.live_topic()), "ack");

    const QJsonObject them{{"viewer_id", stage.membership_id(seeded::viewer)}};
    const QJsonObject channel{{"channel_id", stage.channel_id()}};
    stage.call(seeded::member, "deactivate_viewer", them);
    // Sent while the viewer is deactivated; the event list below must not contain it.
    stage.call(seeded::member, "set_channel_note", channel, {{"text", "Unseen"}});
    EXPECT_EQ(stage.call(seeded::viewer, "list_channels").status, 403);
    // A member may deactivate a viewer but not undo it; that takes an admin.
    EXPECT_EQ(stage.call(seeded::member, "reactivate_viewer", them).status, 403);
    stage.call(seeded::admin, "reactivate_viewer", them);
    stage.call(seeded::member, "clear_channel_note", channel);
    // note.cleared arrives without a new subscribe call, so the earlier subscription works again
    // after reactivation.
    EXPECT_EQ(viewer.take_event_types(), "access.revoked access.restored note.cleared");

    stage.restart_push();
    EXPECT_TRUE(test::run_until([&] { return !viewer.is_open(); }));
    EXPECT_EQ(stage.subscribers(stage.live_topic()), 0);
}

TEST_F(ApiTest, PlaysFaultsDelaysAndOutages) {
    const QString token = stage.issue_token(seeded::admin);
    // Faults queue per operation and are used up in order: the first request gets the 429, the
    // second a 200 whose body breaks off.
    stage.fail_next("get_me", {.status = 429, .code = "rate_limited"});
    stage.fail_next("get_me", {.status = 200, .delivery = Fault::Delivery::cut_short});
    EXPECT_EQ(http.get("/v1/me", token).text("code"), "rate_limited");
    EXPECT_FALSE(http.get("/v1/me", token).whole);

    stage.hold_next("get_channel");
    const auto held = http.begin("GET", org("/channels/" + stage.channel_id()), Http::bearer(token));
    // Without this wait the uplink could start before the held request has read the channel, and
    // the stale "offline" answer expected below would not be certain.
    ASSERT_TRUE(test::run_until([&] { return stage.held("get_channel") == 1; }));
    stage.start_uplink(stage.channel_id());
    // The hold covers one request, so this second read passes and sees the new state.
    EXPECT_EQ(http.get(org("/channels/" + stage.channel_id()), token).text("state"), "ready");
    stage.release("get_channel");
    EXPECT_EQ(Http::finish(held).text("state"), "offline");

    stage.set_api_up(false);
    EXPECT_EQ(http.get("/v1/me", token).status, 0);
    stage.set_api_up(true);
    EXPECT_EQ(http.get("/v1/me", token).status, 200);
    // Two faulted requests and the final one make three; the attempt during the outage, which got
    // status 0, is not counted.
    EXPECT_EQ(stage.count("get_me"), 3);
    EXPECT_EQ(stage.requests().back().email, seeded::admin);
}

}  // namespace
}  // namespace halvorune::stage
