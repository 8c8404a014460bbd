#include "desktop/screens/channels/channels_screen.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include "desktop/kit/forms/form_field.h"
#include "tests/support/screen_fixture.h"

namespace halvorune::desktop::channels {
namespace {

using namespace test;
using testing::HasSubstr;

class Channels : public ScreenFixture {
protected:
    void SetUp() override {
        open([this](AppContext& context, QWidget*) {
            return new ChannelsScreen(context, {.on_forbidden = [this] { ++refusals; }});
        });
        ASSERT_TRUE(shows("Morning heats"));
        ASSERT_TRUE(run_until([&] { return stage.subscribers(stage.live_topic()) == 1; }));
        ASSERT_TRUE(all_answered());
        stage.clear_requests();
    }

    QWidget* row(const QString& id) const { return widget("channel_" + id); }
    QWidget* begin_rename(const QString& id) {
        click(row(id), "rename_button");
        return widget("rename");
    }
    void reload() { static_cast<ChannelsScreen&>(*screen).reload(); }

    const QString main = stage.channel_id("Main");
    const QString drone = stage.channel_id("Drone 2");
    int refusals = 0;
};

TEST(ChannelName, TheProposalSkipsTakenNamesHoweverTheyAreWritten) {
    EXPECT_EQ(next_channel_name({}), "Drone 1");
    EXPECT_EQ(next_channel_name({{.name = "Alpha"}, {.name = "DRONE   3"}}), "Drone 4");
    EXPECT_EQ(next_channel_name({{.name = "Drone 5"}, {.name = "Drone 6"}}), "Drone 3");
}

TEST_F(Channels, AListLongerThanCanBeReadSaysSo) {
    EXPECT_FALSE(is_shown(screen.get(), "subtitle"));
    for (int i = 0; i < 60; ++i) stage.add_channel(QString("Camera %1").arg(i));
    stage.settings().page_size = 1;
    reload();
    ASSERT_TRUE(run_until([&] { return is_shown(screen.get(), "subtitle"); }));
    EXPECT_EQ(text_of(screen.get(), "subtitle"), "The first 50 Channels are shown; there are more.");
}

TEST_F(Channels, ALongListComesASliceAtATimeAndItsLastRowsFollowTheirChannelsToo) {
    QStringList added;
    for (int i = 0; i < 250; ++i) added += stage.add_channel(QString("Camera %1").arg(i));
    const auto listed = [&](const QString& id) { return try_find<QWidget>(screen.get(), "channel_" + id); };
    bool first_without_last = false;
    {
        const test::AtEachTimer look(
            [&] { first_without_last |= listed(added.front()) && !listed(added.back()); });
        reload();
        ASSERT_TRUE(run_until([&] { return listed(added.back()) != nullptr; }));
    }
    EXPECT_TRUE(first_without_last);
    EXPECT_EQ(text_of(listed(added.back()), "name"), "Camera 249");
    // Each row reads its last Broadcast as it comes, and a busy machine takes a while over 250 of them: the
    // refresh that the go-live brings would wait behind them.
    ASSERT_TRUE(all_answered());
    stage.go_live(added.back(), "Late heat");
    ASSERT_TRUE(run_until([&] { return text_of(listed(added.back()), "broadcast") == "Late heat"; }));
}

TEST_F(Channels, ARowFollowsItsChannelThroughABroadcastWithoutAReload) {
    const QWidget* cells = row(drone);
    EXPECT_EQ(text_of(cells, "broadcast"), "No Broadcasts yet");

    const QString uplink = stage.start_uplink(drone);
    ASSERT_TRUE(shows("READY"));
    for (const QString& title : awkward_texts) {
        const QString broadcast = stage.go_live(drone, title);
        ASSERT_TRUE(shows("LIVE"));
        EXPECT_EQ(text_of(cells, "broadcast"), title);
        stage.call(stage::seeded::admin, "stop_broadcast", {{"broadcast_id", broadcast}});
        ASSERT_TRUE(shows("READY"));
    }
    stage.call(stage::seeded::admin, "end_uplink_session", {{"uplink_session_id", uplink}});
    EXPECT_TRUE(run_until([&] { return text_of(cells, "state") == "OFFLINE"; }));
    EXPECT_TRUE(shows(awkward_texts.back()));
    EXPECT_EQ(stage.count("list_channels"), 0);
}

TEST_F(Channels, TheLastBroadcastIsSoughtThroughAtMostTenEmptyPages) {
    stage.fail_next("list_broadcasts", {.status = 200, .raw_body = R"({"items": [], "next_cursor": "on"})"},
                    99);
    stage.publish(stage.live_topic(), "broadcast.ended", {{"channel_id", main}});
    EXPECT_TRUE(run_until([&] { return text_of(row(main), "broadcast") == "No Broadcasts yet"; }));
    EXPECT_EQ(stage.count("list_broadcasts"), 10);
}

TEST_F(Channels, ReloadsDuringALoadBecomeOneAndAFailureOffersAnotherTry) {
    stage.fail_next("list_channels", {.status = 403, .code = "forbidden"}, 2);
    for (int i = 0; i < 4; ++i) reload();
    ASSERT_TRUE(all_answered());
    EXPECT_EQ(stage.count("list_channels"), 2);
    EXPECT_EQ(refusals, 2);
    EXPECT_TRUE(shows("Main"));

    stage.add_channel("Pit lane");
    click(widget("message_action"));
    EXPECT_TRUE(shows("Pit lane"));
    EXPECT_FALSE(is_shown(screen.get(), "message_action"));

    stage.add_channel("Missed while offline");
    stage.restart_push();
    EXPECT_TRUE(shows("Missed while offline"));
}

TEST_F(Channels, AChannelIsCreatedOnceItsNameIsAccepted) {
    click(widget("new_channel_button"));
    auto* name = find<kit::TextField>(dialog(), "name");
    EXPECT_EQ(name->line_edit()->selectedText(), "Drone 5");

    type(name, "main");
    press(name, Qt::Key_Return);
    EXPECT_TRUE(run_until([&] { return !find<kit::FormField>(dialog())->error().isEmpty(); }));

    fill(name, "  R&D ");
    stage.go_live(main, "Meanwhile");
    press(name, Qt::Key_Return);
    ASSERT_TRUE(run_until([&] { return !dialog(); }));
    const QWidget* created = row(stage.channel_id("R&D"));
    settle();
    EXPECT_EQ(find<QLabel>(created, "name")->text(), "R&D");
    EXPECT_EQ(text_of(created, "broadcast"), "No Broadcasts yet");
    EXPECT_EQ(stage.requests("create_channel").back().body["name"], "R&D");
    EXPECT_EQ(stage.count("list_channels"), 0);
}

TEST_F(Channels, ARenameSurvivesPushesAndNewRows) {
    const QPointer<QWidget> editor = begin_rename(main);
    EXPECT_FALSE(widget("save")->isEnabled());
    EXPECT_FALSE(find(row(drone), "rename_button")->isEnabled());
    type(QApplication::focusWidget(), " sta");

    stage.go_live(main, "Final");
    ASSERT_TRUE(shows("LIVE"));
    ASSERT_TRUE(editor && editor->hasFocus());

    stage.start_uplink(stage.add_channel("Pit lane"));
    ASSERT_TRUE(shows("Pit lane"));
    type(QApplication::focusWidget(), "ge");
    press(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(shows("Main stage"));
    EXPECT_FALSE(try_find(screen.get(), "rename"));
    EXPECT_TRUE(find(row(drone), "rename_button")->isEnabled());
}

TEST_F(Channels, ARenameThatFailsStaysOpenAndOneWithoutAChangeSendsNothing) {
    type(begin_rename(main), "  ");
    press(widget("rename"), Qt::Key_Return);
    EXPECT_FALSE(try_find(screen.get(), "rename"));
    EXPECT_EQ(stage.count("rename_channel"), 0);

    fill(begin_rename(main), "Drone 1");
    click(widget("save"));
    ASSERT_TRUE(all_answered());
    EXPECT_THAT(find<kit::FormField>(row(main))->error().toStdString(), HasSubstr("has that name"));
    EXPECT_FALSE(is_shown(screen.get(), "rename_error"));

    stage.fail_next("rename_channel", {.status = 403, .code = "forbidden"});
    click(widget("save"));
    EXPECT_TRUE(run_until([&] { return is_shown(screen.get(), "rename_error"); }));
    EXPECT_EQ(refusals, 1);
    type(widget("rename"), "0");
    EXPECT_FALSE(is_shown(screen.get(), "rename_error"));

    press(widget("rename"), Qt::Key_Escape);
    EXPECT_EQ(text_of(row(main), "name"), "Main");
}

TEST_F(Channels, AnswersReadBeforeARenameOrACreationDoNotUndoIt) {
    stage.hold_next("get_channel");
    stage.start_uplink(drone);
    ASSERT_TRUE(holds("get_channel"));
    fill(begin_rename(drone), "Crane");
    click(widget("save"));
    ASSERT_TRUE(shows("Crane"));
    stage.release("get_channel");
    ASSERT_TRUE(all_answered());
    EXPECT_EQ(text_of(row(drone), "name"), "Crane");
    EXPECT_EQ(text_of(row(drone), "state"), "READY");

    stage.hold_next("list_channels");
    reload();
    ASSERT_TRUE(holds("list_channels"));
    click(widget("new_channel_button"));
    click(dialog(), "submit");
    ASSERT_TRUE(shows("Drone 5"));
    stage.release("list_channels");
    ASSERT_TRUE(all_answered());
    EXPECT_TRUE(shows("Drone 5"));
}

TEST_F(Channels, ASavingRenameCannotBeCancelledButEndsWithItsChannel) {
    stage.hold_next("rename_channel");
    type(begin_rename(drone), "b");
    press(widget("rename"), Qt::Key_Return);
    ASSERT_TRUE(holds("rename_channel"));
    press(widget("rename"), Qt::Key_Escape);
    EXPECT_EQ(text("save"), "Saving…");

    stage.remove_channel(drone);
    leave_and_return();
    ASSERT_TRUE(run_until([&] { return !try_find(screen.get(), "channel_" + drone); }));
    EXPECT_EQ(text_of(begin_rename(main)), "Main");
}

}  // namespace
}  // namespace halvorune::desktop::channels
