/*
 * Drives the whole watch screen against a local stage that plays the service, its push topic and
 * the relay, and checks both the visible texts and the status document. A Watcher holds one
 * signed-in screen, while the fixture owns the stage and an admin's bench whose senders put video
 * behind Broadcasts. A test usually changes the stage, then polls with run_until, because lists,
 * events and pictures reach the screen through the event loop. Where a test publishes or starts
 * something that must arrive as an event, it first waits until the screen has subscribed to the
 * live topic.
 */
#include "desktop/screens/watch/watch_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonDocument>
#include <QTimer>

#include "desktop/api/paging.h"
#include "desktop/kit/text/format.h"
#include "desktop/kit/text/label.h"
#include "desktop/screens/watch/channel_loader.h"
#include "desktop/screens/watch/channel_rows.h"
#include "desktop/screens/watch/tile_frame.h"
#include "media/engine/sender_engine.h"
#include "stage/relay/relay.h"
#include "tests/support/screen_bench.h"
#include "tests/support/widgets.h"

namespace halvorune::desktop::watch {
namespace {

using namespace std::chrono_literals;
using test::run_until;
namespace seeded = stage::seeded;

// One signed-in account with its open watch screen. Several can share a stage, as two devices of
// the same account do; each has its own bench and so its own status document.
struct Watcher {
    // The default sets the first four delays and leaves the fifth at its own default; the test
    // with a steady stream of events sets that one too.
    Watcher(stage::Stage& stage, const QString& email, WatchScreen::Timing timing = {20ms, 20ms, 20ms, 100ms})
        : bench(stage, email), timing(timing) {
        open();
    }

    // Also reopens the screen on the same bench, which shows what outlives it. The old screen goes
    // first: make_unique runs before the assignment, so without the reset two screens would share
    // the context for a moment.
    void open() {
        screen.reset();
        screen = std::make_unique<WatchScreen>(bench.context, timing);
        test::show_window(screen.get(), {1400, 800});
    }
    // Read anew at each call. A document without tiles gives an empty array, and an index out of
    // range gives an empty object, so a check fails on the value instead of crashing.
    QJsonArray tiles() const { return bench.status.document()["tiles"].toArray(); }
    QJsonObject tile(int index = 0) const { return tiles().at(index).toObject(); }
    // Compares the whole list in tile order, so a missing, extra or misplaced tile keeps it
    // waiting; an empty list waits until no tile is left.
    bool states_become(const QStringList& expected) const {
        return run_until([&] {
            QStringList states;
            for (const QJsonValue tile : tiles()) states.append(tile["state"].toString());
            return states == expected;
        });
    }
    // Matches a whole text, not a part of one, so callers must give leading spaces and punctuation
    // exactly.
    bool shows(const QString& text) const {
        return run_until([&] { return test::visible_texts(screen.get()).contains(text); });
    }
    // Finds buttons without a text by their accessible name. It does not wait, so the button must
    // already be visible; it throws instead of returning null, so callers can use the result
    // unchecked and the test still fails with the name.
    QAbstractButton* button(const QString& text) const {
        for (auto* button : screen->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && (button->text() == text || button->accessibleName() == text))
                return button;
        }
        throw std::runtime_error("no button " + text.toStdString());
    }

    // The order matters: the constructor opens the screen with the bench and the timing already
    // built, and destruction in reverse removes the screen before the bench whose context it uses.
    test::ScreenBench bench;
    WatchScreen::Timing timing;
    std::unique_ptr<WatchScreen> screen;
};

// GoogleTest builds a new fixture for each test, so faults, settings and Broadcasts on the stage
// do not carry over.
struct WatchScreenTest : testing::Test {
    // A Broadcast with real video behind it.
    QString stream(const QString& channel, const QString& title) {
        // Made at the first stream, so a test that only needs a Broadcast without pictures calls
        // go_live itself and opens no admin bench. Such a Broadcast stays "connecting" on the
        // tile.
        if (!studio) studio.emplace(stage, seeded::admin);
        // The config keeps the session of the latest stream. Starting a sender again with it
        // therefore fits only the Channel streamed last.
        config.uplink_session_id = stage.start_uplink(stage.channel_id(channel)).toStdString();
        const QString broadcast_id = stage.go_live(stage.channel_id(channel), title);
        senders.emplace_back(studio->media->make_sender())->start(config);
        return broadcast_id;
    }
    // An ASSERT needs a function that returns void, and its failure leaves only this helper: the
    // calling test goes on.
    void stop(const QString& broadcast_id) {
        ASSERT_EQ(stage.call(seeded::admin, "stop_broadcast", {{"broadcast_id", broadcast_id}}).status, 200);
    }
    // Counts by the kind of ticket, so a sender that is still connected does not keep the number
    // above zero once the viewers have left.
    int viewers_at_relay() {
        return std::ranges::count_if(stage.relay().peers(), [](const stage::RelayPeer& peer) {
            return peer.ticket.kind == media::TicketKind::viewer;
        });
    }

    // Declared first so that it is destroyed last. The senders go first, while the studio whose
    // media made them still exists.
    stage::Stage stage;
    std::optional<test::ScreenBench> studio;
    media::SenderConfig config{.source = {.uri = "pattern:320x180@15"}};
    std::vector<std::unique_ptr<media::SenderEngine>> senders;
};

TEST_F(WatchScreenTest, FourChannelsPlayAndTheFifthIsOffered) {
    // The five Channels used here need at least three pages of two, so the screen has to follow
    // the cursor to know them all.
    stage.settings().page_size = 2;
    const QString fifth = stage.add_channel("R&D");
    for (const char* channel : {"Main", "Drone 1", "Drone 2", "Drone 3"}) stream(channel, channel);
    Watcher viewer(stage, seeded::viewer);
    ASSERT_TRUE(viewer.states_become({"live", "live", "live", "live"}));
    // The state alone does not show that pictures keep coming, so the count must pass two.
    EXPECT_TRUE(run_until([&] { return viewer.tile(3)["frames_presented"].toInt() > 2; }));
    EXPECT_EQ(viewer.tile()["watermark_code"].toString().size(), 8);
    EXPECT_EQ(viewer.tile()["watermark_opacity"], 0.15);
    EXPECT_EQ(viewer.tile()["latency_shown"], false);

    // The title is chosen for its text: "%2" would be replaced if the title went through a further
    // QString::arg, and of the two separators the notice keeps the first and drops the part after
    // the last.
    const QString broadcast_id = stage.go_live(fifth, "Save 5%2 · off · third");
    ASSERT_TRUE(viewer.shows("R&D is live"));
    EXPECT_TRUE(viewer.shows(" — Save 5%2 · off. Add to view?"));
    EXPECT_FALSE(viewer.button("Add to view")->isEnabled());
    EXPECT_EQ(viewer.button("Add to view")->toolTip(),
              "4 Broadcasts are in view. Remove one to add this one.");
    EXPECT_FALSE(test::find(viewer.screen.get(), fifth)->isEnabled());
    // The explanation hangs on the row, not on the tick that the id finds, so this climbs to the
    // LiveRow. Without one the loop ends at null, which the assertion catches.
    QWidget* row = test::find(viewer.screen.get(), fifth);
    while (row && !dynamic_cast<LiveRow*>(row)) row = row->parentWidget();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->toolTip(), "4 Broadcasts are in view. Untick one to add this one.");

    // Unticking one of four tiles leaves three, so the offer can be taken and the new Broadcast
    // goes to the end, at index 3.
    test::click(viewer.screen.get(), stage.channel_id("Drone 1"));
    test::click(viewer.button("Add to view"));
    EXPECT_EQ(viewer.tile(3)["broadcast_id"], broadcast_id);
    EXPECT_FALSE(test::is_shown(viewer.screen.get(), "notice"));
    EXPECT_EQ(viewer.screen->property(screen_property::resume).toStringList().size(), 4);

    // A frame taken by someone else leaves the tick and the status file alone.
    delete viewer.screen->findChildren<TileFrame*>().front();
    EXPECT_TRUE(run_until([&] { return viewer.tiles().size() == 3; }));
}

TEST_F(WatchScreenTest, FollowsABroadcastFromUpNextToItsEndAndTheNextOnAReusedEngine) {
    // Declared before the Watcher, whose bench keeps a lambda that refers to it, so it outlives
    // that lambda.
    std::function<void()> end_grace_period;
    Watcher member(stage, seeded::member);
    // Holds the scheduled task instead of running it, so the test and not a clock decides when the
    // grace period ends. A later task would replace an earlier one.
    member.bench.viewers.schedule = [&](std::function<void()> task) { end_grace_period = std::move(task); };
    ASSERT_TRUE(run_until([&] { return stage.subscribers(stage.live_topic()) == 1; }));
    stage.start_uplink(stage.channel_id("Drone 1"));
    EXPECT_TRUE(member.shows("Nothing is live right now"));
    EXPECT_TRUE(member.shows("Drone 1 · no video yet"));

    const QString first = stream("Main", "First");
    ASSERT_TRUE(member.states_become({"live"}));
    EXPECT_EQ(member.tile()["latency_shown"], true);
    EXPECT_TRUE(member.tile()["watermark_code"].isNull());
    stage.call(seeded::admin, "set_channel_note", {{"channel_id", stage.channel_id()}},
               {{"text", "Back soon"}});
    EXPECT_TRUE(member.shows("Back soon"));

    stop(first);
    ASSERT_TRUE(member.shows("This broadcast has ended."));
    // The note was set on the Channel, not on the Broadcast, yet a tile that has ended no longer
    // reports it.
    EXPECT_TRUE(member.tile()["note"].isNull());
    test::click(member.button("Remove from view"));
    ASSERT_TRUE(member.states_become({}));

    // Removing the tile must have scheduled the task. Once it has run, the second Broadcast has to
    // take the engine left by the first, so the count of engines made stays at 1.
    ASSERT_TRUE(end_grace_period);
    end_grace_period();
    // No new sender is needed: stopping the Broadcast left the first one running on the same
    // Channel's uplink.
    const QString second = stage.go_live(stage.channel_id(), "Second");
    ASSERT_TRUE(member.states_become({"live"}));
    EXPECT_EQ(member.tile()["broadcast_id"], second);
    EXPECT_TRUE(run_until([&] { return member.tile()["frames_presented"].toInt() > 2; }));
    EXPECT_EQ(member.bench.viewer_engines_made, 1);
}

TEST_F(WatchScreenTest, TellsASilentSenderFromASilentRelayAndStopsReceivingWhenHidden) {
    stream("Main", "Title");
    Watcher viewer(stage, seeded::viewer);
    ASSERT_TRUE(viewer.states_become({"live"}));
    // The number of badges tells the two cases apart: two while only the sender is silent, one
    // once the relay is silent as well.
    const auto waiting_badges = [&] {
        return test::visible_texts(viewer.screen.get()).count("RECONNECTING");
    };

    senders[0]->stop(nullptr);
    EXPECT_TRUE(run_until([&] { return waiting_badges() == 2; })) << "on the tile and in the Channel's row";
    // The sender is still stopped here, so the drop from two badges to one comes from the relay
    // alone.
    stage.relay().set_paused(true);
    EXPECT_TRUE(run_until([&] { return waiting_badges() == 1; }));
    stage.relay().set_paused(false);
    senders[0]->start(config);
    ASSERT_TRUE(viewer.states_become({"live"}));

    viewer.screen->hide();
    EXPECT_TRUE(run_until([&] { return viewers_at_relay() == 0; }));
    viewer.screen->show();
    EXPECT_TRUE(run_until([&] { return viewer.tile()["frames_presented"].toInt() > 0; }));
}

TEST_F(WatchScreenTest, AListFromBeforeAStartDoesNotEndTheNewBroadcast) {
    // The first two requests fail, so the list appears only if the screen asks again.
    stage.fail_next("list_channels", {}, 2);
    Watcher viewer(stage, seeded::viewer);
    ASSERT_TRUE(viewer.shows("Drone 3"));
    ASSERT_TRUE(run_until([&] { return stage.subscribers(stage.live_topic()) == 1; }));
    // Holds the reload's request across the start below, so that its answer arrives after the
    // event of the new Broadcast.
    stage.hold_next("list_channels");
    viewer.screen->reload();
    ASSERT_TRUE(run_until([&] { return stage.held("list_channels") == 1; }));

    stage.go_live(stage.channel_id(), "Title");
    ASSERT_TRUE(viewer.states_become({"connecting"}));
    stage.clear_requests();
    stage.release("list_channels");
    ASSERT_TRUE(run_until([&] { return stage.count("list_channels") > 0; }));
    // No sender runs, so "connecting" is the state of a healthy tile here; a late list that ended
    // the Broadcast would change it.
    EXPECT_EQ(viewer.tile()["state"], "connecting");
}

// Thousands of events come in one read of the push connection.
TEST_F(WatchScreenTest, AFloodOfEventsRedrawsTheChannelsOnceForEachTurnOfTheEventLoop) {
    stage.go_live(stage.channel_id(), "Title");
    Watcher member(stage, seeded::member);
    ASSERT_TRUE(member.states_become({"connecting"}));
    ASSERT_TRUE(run_until([&] { return stage.subscribers(stage.live_topic()) == 1; }));
    // Watches the whole application and counts each LiveRow as it is added to a parent. The type
    // is tested first, since the static_cast holds only for child events; returning false lets
    // every event pass on.
    struct RowsMade final : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::ChildAdded &&
                     dynamic_cast<LiveRow*>(static_cast<QChildEvent*>(event)->child());
            return false;
        }
        int count = 0;
    } rows_made;
    qApp->installEventFilter(&rows_made);

    constexpr int events = 2000;
    for (int i = 0; i < events; ++i) {
        // The ids are made up, as BRD000000000000007 for i = 7, so the tile in view must stay as
        // it is.
        stage.publish(stage.live_topic(), "broadcast.ended",
                      {{"broadcast_id", QString("BRD%1").arg(i, 15, 10, QChar('0'))}});
        stage.publish(stage.live_topic(), "note.set",
                      {{"channel_id", stage.channel_id()}, {"text", QString("Note %1").arg(i)}});
    }
    EXPECT_TRUE(member.shows(QString("Note %1").arg(events - 1)));
    // The limit is 200 rows for 4000 events; a redraw for each event would make rows by the
    // thousand.
    EXPECT_LT(rows_made.count, events / 10);
    EXPECT_EQ(member.tile()["state"], "connecting");
}

TEST_F(WatchScreenTest, AStreamOfEventsDelaysTheListByNoMoreThanTheLongestWait) {
    // The fifth value caps the wait at 200 ms. Events 5 ms apart keep putting off the 20 ms delay,
    // so without the cap the list would not be asked for while they last.
    Watcher viewer(stage, seeded::viewer, {20ms, 20ms, 20ms, 100ms, 200ms});
    ASSERT_TRUE(viewer.shows("Drone 3"));
    ASSERT_TRUE(run_until([&] { return stage.subscribers(stage.live_topic()) == 1; }));
    stage.clear_requests();
    QTimer stream;
    stream.callOnTimeout([&] {
        stage.publish(stage.live_topic(), "channel.changed", {{"channel_id", stage.channel_id()}});
    });
    stream.start(5ms);  // Each event comes before the reload's delay of 20 ms has passed.
    // Three requests, not one, show that the cap works again after each reload.
    EXPECT_TRUE(run_until([&] { return stage.count("list_channels") >= 3; }));
}

TEST_F(WatchScreenTest, FocusShowsOneTileAndOptionsOutliveTheScreen) {
    // Qt may take a tool tip that looks like markup for rich text, so this title must reach the
    // tip escaped, as checked at the end.
    stage.go_live(stage.channel_id(), "<img src=\"/dev/zero\">");
    stage.go_live(stage.channel_id("Drone 1"), "Second");
    Watcher member(stage, seeded::member);
    ASSERT_TRUE(member.states_become({"connecting", "connecting"}));
    const auto frames = member.screen->findChildren<TileFrame*>();
    QWidget* const title = frames[1]->findChild<kit::VideoTileFrame*>()->title_label();
    test::click(title);
    EXPECT_TRUE(frames[0]->isHidden() && frames[1]->isVisible());
    EXPECT_EQ(title->toolTip(), "Back to all");
    test::click(title);
    // The same frames come back in their old order, so leaving the focus mode neither rebuilds nor
    // moves them.
    EXPECT_TRUE(frames[0]->isVisible() && frames[0]->x() < frames[1]->x());

    test::click(member.button("Add new Broadcasts automatically"));
    test::click(member.button("Collapse Channel list"));
    member.open();
    // Both options show in the new screen: nothing was added by itself although two Broadcasts are
    // live, and "Show Channels" is there to press because the list is still collapsed.
    ASSERT_TRUE(member.shows("Pick a Broadcast to watch"));
    test::click(member.button("Not now"));
    test::click(member.button("Show Channels"));
    EXPECT_TRUE(member.shows("0 of 4 in view"));

    test::click(member.screen.get(), stage.channel_id());
    // With a single tile there is nothing to focus, so the tip carries the title instead of
    // "Expand" or "Back to all".
    const QString tip = test::find<kit::VideoTileFrame>(member.screen.get())->title_label()->toolTip();
    EXPECT_TRUE(tip.contains("&lt;img")) << tip.toStdString();
}

TEST_F(WatchScreenTest, TheKeyboardStaysOnARebuiltRowAndGoesToNoOtherButtonUnasked) {
    Watcher member(stage, seeded::member);
    test::click(member.button("Add new Broadcasts automatically"));
    stage.go_live(stage.channel_id(), "Title");
    ASSERT_TRUE(member.shows("Main is live"));
    test::click(member.button("Add to view"));
    // The pressed button vanishes with the notice. The focus must rest on the screen itself, or
    // the next key press could set off a button nobody chose.
    EXPECT_EQ(member.screen->focusWidget(), member.screen.get());

    test::press(test::find(member.screen.get(), stage.channel_id()), Qt::Key_Space);
    EXPECT_TRUE(member.tiles().isEmpty());
    // Unticking rebuilds the row, so the tick is looked up again and not compared with the earlier
    // widget.
    EXPECT_EQ(member.screen->focusWidget(), test::find(member.screen.get(), stage.channel_id()));
}

// A row is made as its Channel goes live, after the window has shown.
TEST_F(WatchScreenTest, TabGoesThroughALiveRowWhereItStands) {
    Watcher member(stage, seeded::member);
    stage.go_live(stage.channel_id(), "Title");
    ASSERT_TRUE(member.shows("Main"));
    ASSERT_TRUE(run_until([&] { return member.tiles().size() == 1; }));
    test::settle();
    QWidget* const row = test::find(member.screen.get(), stage.channel_id());
    QWidget* const first_option = member.button("Add new Broadcasts automatically");
    // Qt puts a new widget at the end of the tab order, so a row made late would come after the
    // options. Going forward and back checks both of its neighbours' links.
    row->setFocus(Qt::TabFocusReason);
    test::press(row, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first_option);
    QTest::keyClick(first_option, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), row);
}

TEST(ChannelLoading, AListWithoutEndOrOfTooManyChannelsIsCut) {
    stage::Stage stage;
    test::ScreenBench bench(stage, seeded::viewer);
    const QJsonValue main = stage.call(seeded::viewer, "list_channels").body["items"][0];
    QJsonArray crowd;
    for (int i = 0; i < 20'000; ++i) crowd.append(main);
    const auto page = [](const QJsonArray& items, const QString& next_cursor) {
        return QJsonDocument(QJsonObject{{"items", items}, {"next_cursor", next_cursor}}).toJson();
    };
    // A page that always names a next cursor is followed for most_pages requests, one Channel from
    // each, with repeats of the same Channel counted. A page of 20,000 is cut at most_channels,
    // and then its cursor is not followed.
    const struct {
        QByteArray page;
        int requests;
        std::size_t channels;
        bool is_cut;
    } cases[] = {
        {page({main}, ""), 1, 1, false},
        {page({main}, "again"), api::most_pages, api::most_pages, true},
        {page(crowd, ""), 1, ChannelLoader::most_channels, true},
        {page(crowd, "again"), 1, ChannelLoader::most_channels, true},
    };
    for (const auto& [answer, requests, channels, is_cut] : cases) {
        stage.clear_requests();
        // Twice as many answers as the loader may ask for, so one that ran on would show in the
        // request count and not meet the stage's own list.
        stage.fail_next("list_channels", {.status = 200, .raw_body = answer}, 2 * api::most_pages);
        ChannelLoader loader(bench.context.api, stage.organisation_id(), {20ms, 1s}, {20ms, 20ms});
        std::optional<Channels> loaded;
        bool said_cut = false;
        QObject::connect(&loader, &ChannelLoader::loaded, [&](const Channels& list, bool cut) {
            loaded = list;
            said_cut = cut;
        });
        loader.reload();
        ASSERT_TRUE(run_until([&] { return loaded.has_value(); }));
        EXPECT_EQ(stage.count("list_channels"), requests);
        EXPECT_EQ(loaded->size(), channels);
        EXPECT_EQ(said_cut, is_cut);
        // Drops the answers left over, which would otherwise serve the next case.
        stage.cancel_faults();
    }
}

// Twenty names of a megabyte once froze the screen for minutes while it laid them out.
TEST_F(WatchScreenTest, NamesOfAMegabyteAreCutBeforeTheyAreLaidOut) {
    QJsonObject channel = stage.call(seeded::viewer, "list_channels").body["items"][0].toObject();
    QJsonArray crowd;
    for (int i = 0; i < 20; ++i) {
        channel["id"] = QString("CHN%1").arg(i, 15, 10, QChar('0'));
        // The names run from a to t, so the wait below can recognise the first Channel by its
        // "aaaa".
        channel["name"] = QString(1'000'000, QChar('a' + i));
        crowd.append(channel);
    }
    const QByteArray page = QJsonDocument(QJsonObject{{"items", crowd}, {"next_cursor", ""}}).toJson();
    stage.fail_next("list_channels", {.status = 200, .raw_body = page}, 1000);
    Watcher viewer(stage, seeded::viewer);
    const auto labels = [&] { return viewer.screen->findChildren<kit::Label*>(); };
    ASSERT_TRUE(run_until([&] {
        return std::ranges::count_if(labels(), [](const kit::Label* label) {
                   return label->isVisible() && label->full_text().startsWith("aaaa");
               }) > 0;
    }));
    // Checks the text that the label holds, not what it draws: shortening only while painting
    // would not pass.
    for (const kit::Label* label : labels()) EXPECT_LE(label->full_text().size(), kit::most_shown_characters);
    stage.cancel_faults();
}

TEST_F(WatchScreenTest, AListRefusedWith404EndsTheScreenWhileABusyServiceIsAskedAgain) {
    {
        stage.fail_next("list_channels", {.status = 500});
        Watcher viewer(stage, seeded::viewer);
        EXPECT_TRUE(viewer.shows("Drone 3"));
    }
    // A single 404 is enough: unlike the 500 above, it is taken as final and names the
    // organisation that refused.
    stage.fail_next("list_channels", {.status = 404, .code = "not_found"});
    Watcher viewer(stage, seeded::viewer);
    ASSERT_TRUE(
        run_until([&] { return viewer.screen->property(screen_property::access_refused).isValid(); }));
    EXPECT_EQ(viewer.screen->property(screen_property::access_refused), stage.organisation_id());
    EXPECT_TRUE(test::is_shown(viewer.screen.get(), "gate"));
    EXPECT_FALSE(test::is_shown(viewer.screen.get(), "gatecard"));
}

TEST_F(WatchScreenTest, DeactivationEndsEveryTileEvenWithoutThePushEvent) {
    stream("Main", "Title");
    Watcher viewer(stage, seeded::viewer);
    ASSERT_TRUE(viewer.states_become({"live"}));
    // Set before the call, so the push event never arrives and the screen has to learn of the
    // deactivation in another way.
    stage.settings().drop_events = true;
    stage.call(seeded::admin, "deactivate_viewer", {{"viewer_id", stage.membership_id(seeded::viewer)}});

    ASSERT_TRUE(viewer.states_become({}));
    EXPECT_EQ(viewer.screen->property(screen_property::access_refused), stage.organisation_id());
    EXPECT_TRUE(test::is_shown(viewer.screen.get(), "gate"));
    EXPECT_FALSE(test::is_shown(viewer.screen.get(), "gatecard"));
}

TEST_F(WatchScreenTest, ASecondDeviceShowsTheGateOnTheFirst) {
    stream("Main", "Title");
    Watcher first(stage, seeded::viewer);
    ASSERT_TRUE(first.states_become({"live"}));
    Watcher second(stage, seeded::viewer);

    EXPECT_TRUE(first.shows("Signed in on another device"));
    EXPECT_TRUE(first.tiles().isEmpty());
    // Being replaced by another device is not a refusal: the gate shows its message, but the
    // property that the 404 and the deactivation set stays unset.
    EXPECT_FALSE(first.screen->property(screen_property::access_refused).isValid());
    EXPECT_TRUE(second.states_become({"live"}));
}

}  // namespace
}  // namespace halvorune::desktop::watch
