/*
 * Drives the control screen against a stage that plays the service, and checks how the Channel
 * tiles follow it through paging, layout, slow or failed requests, dialogs, notes, run sheets and
 * Tab order. A typical test prepares Channels and faults on the stage, opens the screen, acts
 * through clicks, keys or as_admin, and waits with ASSERT_BECOMES, because a change reaches the
 * tiles through requests and events that arrive after the call that caused it. Replies are held
 * and released to force an order that timing would otherwise decide. The tests share the
 * ControlRoom fixture's state, chiefly stage, screen, bench and main, the id of the Channel named
 * Main. Two tests build a bare ChannelTile instead and feed it ChannelInfo directly.
 */
#include <QJsonDocument>
#include <QScrollArea>

#include "desktop/api/paging.h"
#include "desktop/kit/layout/tile_grid.h"
#include "desktop/kit/video/video_tile_frame.h"
#include "desktop/screens/control/channels/channel_feed.h"
#include "desktop/screens/control/texts.h"
#include "desktop/screens/control/tile/tile_board.h"
#include "media/engine/sender_engine.h"
#include "tests/desktop/screens/control/control_fixture.h"

namespace halvorune::desktop::control {
namespace {

using namespace test;
using testing::HasSubstr;
using testing::StartsWith;

const stage::Fault conflict{.status = 409, .code = "conflict"};

TEST_F(ControlRoom, FollowsTheChannelsAcrossPagesAndKeepsTheirTiles) {
    // The stage starts with four Channels, so pages of three force the feed to follow a cursor to
    // a second page. Main and Drone 3 stay offline, which gives 1 live, 1 ready and 2 offline; the
    // three texts are joined without a separator, hence "LIVE1" and "READY2".
    stage.settings().page_size = 3;
    stage.go_live(stage.channel_id("Drone 1"), "Heat 1");
    stage.start_uplink(stage.channel_id("Drone 2"));
    open();
    EXPECT_EQ(text("count_live") + text("count_ready") + text("count_offline"), "1 LIVE1 READY2 OFFLINE");
    EXPECT_EQ(text_of(tile("Drone 2"), "title"), "No title yet");
    EXPECT_FALSE(find(tile(), "go_live_off")->isEnabled());
    EXPECT_EQ(text("panel_title"), "Drone 1");

    // A QPointer turns null when its widget is destroyed. Comparing these later tells a tile that
    // was updated in place from one that was rebuilt with the same content, and shows that the
    // removed Channel's tile was really deleted, not just hidden.
    const QPointer<ChannelTile> kept = tile();
    const QPointer<ChannelTile> removed = tile("Drone 3");
    click(removed, QPoint(4, removed->height() / 2));
    EXPECT_EQ(text("panel_title"), "Drone 3");
    // The removed Channel is the one chosen in the panel, so the panel has to let go of it and
    // fall back to "All Channels" instead of naming a Channel that is no longer listed.
    stage.remove_channel(stage.channel_id("Drone 3"));
    stage.go_live(main, "Final");
    ASSERT_BECOMES(text_of(tile(), "title"), "Final");
    EXPECT_EQ(kept, tile());
    EXPECT_TRUE(removed.isNull());
    EXPECT_EQ(text("panel_title"), "All Channels");
}

TEST_F(ControlRoom, InANarrowWindowATileThatGrowsTakesRoomFromTheAside) {
    open();
    screen->resize(1000, 800);
    // Starting the uplink takes "Semi" off the sheet as the title up next, so of two titles one is
    // left and the tile reads "1 next". The tile thus grows after the window was laid out, which
    // is the moment the aside has to give up room.
    as_admin("set_run_sheet", {{"channel_id", main}}, {{"titles", QJsonArray{"Semi", "Final"}}});
    stage.start_uplink(main);
    ASSERT_BECOMES(text_of(tile(), "run_sheet"), "Run sheet · 1 next");
    // The viewport is the part of the scroll area that shows, so its width, not that of the grid
    // inside it, tells whether a tile at its least width is visible without being cut at the side.
    const QWidget* viewport = find<QScrollArea>(screen.get(), "tile_grid")->viewport();
    ASSERT_BECOMES(viewport->width() >= tile()->minimumSizeHint().width(), true);
}

TEST_F(ControlRoom, ALongChannelNameIsCutShortAndTheCardKeepsItsColumn) {
    // 22 characters of text and 58 of filling make a name of 80, too long for a tile at either
    // window size below.
    const QString long_name = QString("Northern stand camera %1").arg(QString(58, 'x'));
    stage.add_channel(long_name);
    stage.go_live(stage.channel_id(long_name), "Heat 1");
    stage.start_uplink(stage.channel_id("Drone 1"));
    open();
    for (const QSize size : {QSize{1920, 1000}, {1366, 768}}) {
        SCOPED_TRACE(size.width());
        screen->resize(size);
        settle();
        ChannelTile* crowded = tile(long_name);
        ASSERT_BECOMES(find(crowded, "stop")->isVisible(), true);
        // Main's tile has a short name, so it serves as the measure: the long name must not make
        // its own tile wider than its neighbours.
        EXPECT_EQ(crowded->width(), tile()->width());
        const auto* name = find<kit::Label>(crowded, "channel_name");
        EXPECT_TRUE(name->text().endsWith(u'…')) << name->text().toStdString();
        EXPECT_EQ(name->toolTip(), long_name);
        const QWidget* viewport = find<QScrollArea>(screen.get(), "tile_grid")->viewport();
        // Both sides of the comparison below are taken at x = width, one past the last pixel, and
        // mapped to the screen's coordinates. They can therefore be compared with "at most": a
        // button that ends flush with the viewport passes, and one pixel more fails.
        const int right = viewport->mapTo(screen.get(), QPoint(viewport->width(), 0)).x();
        for (const QWidget* button : {find(crowded, "stop"), find(tile("Drone 1"), "go_live")})
            EXPECT_LE(button->mapTo(screen.get(), QPoint(button->width(), 0)).x(), right);
    }
    screen->resize(1920, 1000);
    settle();
    EXPECT_NE(tile("Drone 1")->x(), tile()->x()) << "the cards stand in more than one column";
}

// What the Channels are doing, and what they are called, never asks for a wider window: the links of a
// ready Channel go on to a second line.
TEST_F(ControlRoom, BusyChannelsWithLongNamesAskForNoWiderScreen) {
    const QString long_name =
        QString("Northern stand camera above the finishing line %1").arg(QString(40, 'x'));
    const QString ready = stage.add_channel(long_name);
    open();
    // Measured while the Channels are idle, so that it can serve as the bound for the same screen
    // once they are busy. It has to be read before the run sheet, the uplinks and the broadcast
    // below.
    const int least = screen->minimumSizeHint().width();
    as_admin("set_run_sheet", {{"channel_id", ready}}, {{"titles", QJsonArray{"Semi", "Final", "Encore"}}});
    const QString session = stage.start_uplink(ready);
    as_admin("set_up_next_title", {{"uplink_session_id", session}},
             {{"title", "Evening survey of the northern breakwater and the harbour's pilot station"}});
    stage.start_uplink(main);
    stage.go_live(stage.channel_id("Drone 1"),
                  "Morning heats on the northern course, with the pilots' briefing");
    // These waits let the run sheet and the session's links reach the tiles first; measured
    // sooner, the width would be that of the idle tiles and the comparison would prove nothing.
    ASSERT_BECOMES(text_of(tile(long_name), "run_sheet").endsWith(" next"), true);
    ASSERT_BECOMES(find(tile(), "end_session")->isVisible(), true);
    settle();
    // The counts above the tiles may take a pixel less with other digits.
    EXPECT_LE(screen->minimumSizeHint().width(), least);

    // The screen is now given exactly the width it claimed to need, to prove the claim: at that
    // width the links must lie inside their tile and be no narrower than their size hint, so a
    // link that was squeezed or pushed over the edge fails.
    screen->resize(least, 800);
    settle();
    for (const QString& name : {long_name, QString("Main")}) {
        const ChannelTile* card = tile(name);
        for (const char* link : {"run_sheet", "add_note", "end_session", "go_live"}) {
            const QWidget* button = find(card, link);
            EXPECT_TRUE(card->rect().contains(QRect(button->mapTo(card, QPoint()), button->size()))) << link;
            EXPECT_GE(button->width(), button->sizeHint().width()) << link;
        }
    }
}

// A live tile's figures change every few seconds; were they to set its least width, the grid beside the
// Viewers would widen as a latency gained a digit, and live Channels would need a wider window.
TEST_F(ControlRoom, ALiveTilesFiguresNeverWidenItAndShowWholeAtItsLeastWidth) {
    const ChannelInfo offline{.id = main, .name = "Main", .state = "offline"};
    ChannelInfo live = offline;
    live.state = "live";
    live.broadcast_id = "BRD1";
    live.uplink_session_id = "UPL1";
    live.streamer = "Ada Lindqvist of the northern stand";
    // The tile has no parent and lives on the stack, and it starts offline. The least width is
    // therefore recorded before there is any figure to show, and the live figures have to fit into
    // that same width.
    ChannelTile tile(offline, bench.context.viewers, {}, true, nullptr);
    show_window(&tile, {600, 600});
    const int least = tile.minimumSizeHint().width();
    tile.set_info(live);

    const struct {
        int viewers;
        double latency_ms, uplink_bps;
    } figures[] = {{1, 3, 0.8e6}, {12, 13, 1.9e6}, {480, 130, 12.4e6}, {8888, 1300, 124.6e6}};
    for (const auto& f : figures) {
        SCOPED_TRACE(f.latency_ms);
        tile.set_presence(ChannelPresence{.channel_id = main,
                                          .broadcast_id = "BRD1",
                                          .viewers = f.viewers,
                                          .latency_p50_ms = f.latency_ms,
                                          .uplink = UplinkStats{.bitrate_bps = f.uplink_bps}});
        settle();
        EXPECT_EQ(tile.minimumSizeHint().width(), least);

        // The height is asked for at this width because the tile's content may need more lines
        // when narrow; with a height kept from a wider layout, figures could overlap or fall
        // outside for want of height alone.
        tile.resize(least, tile.heightForWidth(least));
        settle();
        std::vector<QRect> shown;
        for (const char* name : {"viewers", "median_latency", "uplink_bars", "uplink"}) {
            const QWidget* value = find(&tile, name);
            const QRect place(value->mapTo(&tile, QPoint()), value->size());
            EXPECT_TRUE(tile.rect().contains(place)) << name;
            EXPECT_GE(value->width(), value->sizeHint().width()) << name;
            // A figure is compared with those placed before it, so the four names give 0 + 1 + 2 +
            // 3 = 6 comparisons and no pair is left out.
            for (const QRect& other : shown) EXPECT_FALSE(place.intersects(other)) << name;
            shown.push_back(place);
        }
        EXPECT_EQ(text_of(&tile, "median_latency"), latency_text(f.latency_ms));
    }
}

TEST_F(ControlRoom, InANarrowColumnTheClockGivesWayAndNoCountWraps) {
    open();
    // In the window the screen may get less than it asks for, as on a small screen at a large scale.
    QWidget window;
    // Giving a widget a new parent hides it, so the screen needs its own show() after the
    // window's. While it is a child, the window's destructor would delete it, so the body uses
    // EXPECT and not ASSERT: a return before the last line would leave the screen in a window that
    // is about to be destroyed.
    screen->setParent(&window);
    show_window(&window, {1900, 700});
    screen->show();
    // Where the counts and the clock only just share a line, the clock's caption gives way; where they
    // can't, the clock does. A count once wrapped alone onto a second line.
    struct Case {
        int width;
        bool caption, clock;
    };
    for (const Case c : {Case{1900, true, true}, Case{1100, false, true}, Case{700, false, false}}) {
        SCOPED_TRACE(c.width);
        // setGeometry on a child places it without regard to the least size its layout asks for,
        // which resizing a top-level window would enforce. That is how the screen can be made as
        // narrow as 700.
        screen->setGeometry(0, 0, c.width, 700);
        settle();
        const QWidget* clock = find(screen.get(), "clock");
        const QWidget* caption = find(screen.get(), "clock_caption");
        EXPECT_EQ(caption->isVisible(), c.caption);
        EXPECT_EQ(clock->isVisible(), c.clock);
        const QRect clock_place(clock->mapTo(screen.get(), QPoint()), clock->size());
        if (c.clock) {
            EXPECT_GE(clock->width(), clock->sizeHint().width());
            EXPECT_LE(clock_place.right(), find(screen.get(), "live_viewers")->x());
        }
        // The x at which the right-hand group begins, whichever of its parts comes first: the
        // caption at 1900, the clock at 1100 once the caption has gone, and the viewer count at
        // 700, where the clock is hidden too and its position means nothing.
        const int left_of_time = caption->isVisible() ? caption->mapTo(screen.get(), QPoint()).x()
                                 : c.clock            ? clock_place.left()
                                                      : find(screen.get(), "live_viewers")->x();
        for (const char* name : {"count_live", "count_ready", "count_offline"}) {
            const QWidget* badge = find(screen.get(), name);
            const QRect place(badge->mapTo(screen.get(), QPoint()), badge->size());
            EXPECT_GE(badge->width(), badge->sizeHint().width()) << name;
            // QRect::right() is the last pixel inside the rectangle, so "less than" lets a badge
            // touch what follows but not cover it. The equal y below is what shows that no badge
            // wrapped onto a second line.
            EXPECT_LT(place.right(), left_of_time) << name;
            EXPECT_EQ(badge->y(), find(screen.get(), "count_live")->y()) << name;
        }
    }
    screen->setParent(nullptr);  // The fixture owns it.
}

TEST_F(ControlRoom, AChannelListedTwiceGetsOneTile) {
    const QJsonObject first{{"id", main}, {"name", "First"}, {"state", "offline"}};
    const QJsonObject again{{"id", main}, {"name", "Again"}, {"state", "offline"}};
    // With status 200 and a raw body, fail_next serves a prepared answer instead of a failure. The
    // body has no next_cursor, so the list ends there: the first entry for an id wins, and
    // dropping the second must not be reported as a list that was cut.
    stage.fail_next("list_channels",
                    {.status = 200,
                     .raw_body = QJsonDocument(QJsonObject{{"items", QJsonArray{first, again}}}).toJson()});
    open();
    EXPECT_EQ(screen->findChildren<ChannelTile*>().size(), 1);
    EXPECT_EQ(text("channel_name"), "First");
    EXPECT_FALSE(is_shown(screen.get(), "channels_cut"));
}

TEST_F(ControlRoom, AListWithoutEndOrOfTooManyChannelsIsCut) {
    // An empty page that keeps handing out the same cursor never ends and never fills the list, so
    // the limit on Channels can't stop it and the limit on pages must. Twice that many answers are
    // prepared, so a feed that read too far would get more of the same and show it in the count.
    const QByteArray endless = R"({"items": [], "next_cursor": "again"})";
    stage.fail_next("list_channels", {.status = 200, .raw_body = endless}, 2 * api::most_pages);
    open();
    EXPECT_EQ(stage.count("list_channels"), api::most_pages);
    EXPECT_TRUE(screen->findChildren<ChannelTile*>().empty());
    EXPECT_EQ(text("channels_cut"), "The list of Channels goes on further than could be read.");

    // Half of the prepared answers were never asked for; left in place, they would be served to
    // the next read in place of the real list.
    stage.cancel_faults();
    for (int i = 0; i < 20'000; ++i) stage.add_channel(QString("Camera %1").arg(i));
    // The page size is raised above 20,000 so that the whole list can come in one page. The limit
    // on pages then has no part in the cut, and the limit of 200 Channels is what is tested.
    stage.settings().page_size = 100'000;
    stage.clear_requests();
    // The uplink's event makes the feed read the list again. Main stands within the first 200, so
    // the Channel that became ready is still among those counted after the cut.
    stage.start_uplink(main);
    ASSERT_BECOMES(status()["channels"].toInt(), int(ChannelFeed::most_channels));
    ASSERT_BECOMES(screen->findChildren<ChannelTile*>().size(), ChannelFeed::most_channels);
    EXPECT_EQ(text("count_ready"), "1 READY");
    EXPECT_EQ(text("channels_cut"), "The first 200 Channels are shown; there are more.");
}

// The tiles of a long list come a slice at a time, the first in the list first, and the window answers in
// between; the status already tells of every Channel, a tile still to come as one that follows no stream yet.
TEST_F(ControlRoom, ALongListGetsItsTilesASliceAtATimeInTheListsOrder) {
    const int listed = int(ChannelFeed::most_channels);
    // Numbering starts at 4 because four Channels are seeded: the cameras 4 to 199 bring the list
    // to exactly 200, the most that is kept, and Camera 199 is the last entry.
    for (int i = 4; i < listed; ++i) stage.add_channel(QString("Camera %1").arg(i));
    stage.start_uplink(stage.channel_id("Camera 199"));
    ASSERT_TRUE(run_until([&] { return bench.context.push.is_connected(); }));
    // Held while the window shows, which on a loaded machine may take long enough for all the tiles.
    stage.hold_next("list_channels");
    build();
    ASSERT_BECOMES(stage.held("list_channels"), 1);
    const QWidget* body = find<kit::TileGrid>(screen.get())->body();
    // Made tiles are direct children of the grid's body, so the search need not go through what
    // the tiles themselves contain.
    const auto made = [body] { return body->findChildren<ChannelTile*>(Qt::FindDirectChildrenOnly); };

    std::optional<QJsonObject> midway;
    QStringList made_midway;
    {
        // The look runs at each timer while the tiles come and keeps the first moment at which
        // some but not all of them exist; before that, at the end and after a capture it returns
        // at once. Status and tile ids are taken in the same call, so they describe the same
        // moment. The block ends the look before the results are checked.
        const test::AtEachTimer look([&] {
            const QList<ChannelTile*> tiles = made();
            if (midway || tiles.empty() || tiles.size() == listed) return;
            midway = bench.status.document();
            for (const ChannelTile* tile : tiles) made_midway.append(tile->info().id);
        });
        stage.release("list_channels");
        ASSERT_BECOMES(made().size(), listed);
    }
    ASSERT_TRUE(midway) << "all the tiles came in one turn of the event loop";
    const QJsonArray tiles = (*midway)["tiles"].toArray();
    ASSERT_EQ(tiles.size(), listed);
    QStringList first;
    // The ids of the tiles made so far must equal the same number of entries from the head of the
    // status list: if 12 were made, entries 0 to 11. A tile made out of turn breaks the equality.
    for (int i = 0; i < made_midway.size(); ++i) first.append(tiles[i]["channel_id"].toString());
    EXPECT_EQ(made_midway, first);
    // Camera 199 stands last, so its tile can't have been made yet. Its name and state come from
    // the list that was read, and "watching" is null because without a tile there is no stream to
    // follow.
    const QJsonObject last = tiles.last().toObject();
    EXPECT_EQ(last["channel_name"], "Camera 199");
    EXPECT_EQ(last["state"], "ready");
    EXPECT_TRUE(last["watching"].isNull());
    const QJsonObject control = (*midway)["control"].toObject();
    EXPECT_EQ(control["channels"], listed);
    EXPECT_EQ(control["ready"], 1);
    EXPECT_EQ(text("count_ready"), "1 READY");
}

// While the tiles still come, what the user and the service do reaches those still to come as it reaches the
// others: a Channel chosen before its tile is made gets it selected, a list read meanwhile decides which
// tiles there are, and the tiles still to come when the screen is hidden wait for it to show again (those
// made then would be laid out together in the turn that shows it), and then follow its streams.
TEST_F(ControlRoom, WhatHappensWhileTheTilesComeReachesThoseStillToCome) {
    const int listed = int(ChannelFeed::most_channels);
    for (int i = 4; i < listed; ++i) stage.add_channel(QString("Camera %1").arg(i));
    // The last two of the list are used because their tiles are still to come when the first slice
    // is made, so choosing one and removing the other both concern a tile that does not exist yet.
    const QString last = stage.channel_id("Camera 199"), gone = stage.channel_id("Camera 198");
    stage.start_uplink(last);
    ASSERT_TRUE(run_until([&] { return bench.context.push.is_connected(); }));
    stage.hold_next("list_channels");
    build();
    ASSERT_BECOMES(stage.held("list_channels"), 1);
    const auto made = [&] { return screen->findChildren<ChannelTile*>().size(); };

    bool acted = false;
    {
        const test::AtEachTimer look([&] {
            if (acted || made() == 0 || made() == listed) return;
            // Set before anything else, because what follows changes the screen and the stage, and
            // must happen once even if the look is called again while it runs.
            acted = true;
            screen->select(last);
            stage.remove_channel(gone);
            // The hold is placed before the screen is shown again, so it catches the read which
            // that showing starts. The new list then arrives while the screen is hidden, after
            // release below.
            stage.hold_next("list_channels");
            // Shown again, the screen reads the list again.
            screen->hide();
            screen->show();
            screen->hide();
        });
        stage.release("list_channels");
        ASSERT_TRUE(run_until([&] { return acted; }));
    }
    const auto made_before_hiding = made();
    ASSERT_BECOMES(stage.held("list_channels"), 1);
    stage.release("list_channels");
    // The board takes over the new list, 199 Channels without the removed one, even though the
    // screen is hidden. Waiting for that proves the list has arrived, so the count of tiles
    // afterwards shows that making them has paused.
    ASSERT_BECOMES(find<TileBoard>(screen.get())->channels().size(), std::size_t(listed - 1));
    settle();
    EXPECT_LE(made(), made_before_hiding) << "made while the screen was hidden";

    screen->show();
    ASSERT_BECOMES(made(), listed - 1);
    EXPECT_FALSE(try_find<ChannelTile>(screen.get(), "tile_" + gone));
    ChannelTile* const chosen = tile("Camera 199");
    EXPECT_TRUE(find<kit::VideoTileFrame>(chosen)->is_selected());
    EXPECT_FALSE(find<kit::VideoTileFrame>(tile("Main"))->is_selected());
    ASSERT_BECOMES(chosen->status_json()["watching"].toString(), "preview");
}

// A tile reads its run sheet when it is made, so that a write or a list read asked for while the tiles still
// come waits only behind the reads of the tiles made so far, and each tile's run sheet is read once.
TEST_F(ControlRoom, ATileReadsItsRunSheetWhenItIsMadeAndHoldsUpNothingAskedMeanwhile) {
    const int listed = int(ChannelFeed::most_channels);
    for (int i = 4; i < listed; ++i) stage.add_channel(QString("Camera %1").arg(i));
    stage.start_uplink(main);
    ASSERT_TRUE(run_until([&] { return bench.context.push.is_connected(); }));
    stage.hold_next("list_channels");
    build();
    ASSERT_BECOMES(stage.held("list_channels"), 1);
    // Forgets the requests so far, among them the held first read of the list. The first list read
    // on record after this is the one caused by showing the screen again, which the check below
    // looks for.
    stage.clear_requests();

    const auto made = [&] {
        QSet<QString> ids;
        for (const ChannelTile* tile : screen->findChildren<ChannelTile*>()) ids.insert(tile->info().id);
        return ids;
    };
    std::optional<QSet<QString>> made_at_list, made_at_write;
    {
        const test::AtEachTimer look([&] {
            // Main's tile must exist, since it is clicked below, and some tiles must still be to
            // come. The first condition also keeps the look from starting over when it is called
            // again during the clicks, which let timers run.
            if (made_at_list || !try_find<ChannelTile>(screen.get(), "tile_" + main) ||
                made().size() == listed)
                return;
            made_at_list = made();
            // Shown again, the screen reads the list again.
            screen->hide();
            screen->show();
            // Each step of the user lets the tiles come meanwhile.
            click(tile(), "go_live");
            fill(find(tile(), "title_edit"), "Heat 1");
            // Taken just before the save that sends go_live. More tiles may have come since
            // made_at_list, so the two requests are judged by different sets of tiles.
            made_at_write = made();
            click(tile(), "title_save");
        });
        stage.release("list_channels");
        ASSERT_TRUE(run_until([&] { return made_at_write.has_value(); }));
    }
    ASSERT_BECOMES(made().size(), listed);
    finish_requests();
    ASSERT_BECOMES(tile()->info().is_live(), true);

    // Of the reads of the tiles that were still to come, those that the stage got before what was asked.
    // What is sent after it on another connection may get there first, but few do.
    const std::vector<stage::ReceivedRequest> requests = stage.requests();
    // Walks the requests in the order received. Run sheet reads for tiles that were not made at
    // the time of made_then are counted, and those before the first request that satisfies asked
    // count as ahead. With 180 tiles still to come, fewer than 90 may be ahead. With none to come
    // 0 < 0 fails, so the test can't pass without having caught the list half made.
    const auto expect_few_ahead = [&](const QSet<QString>& made_then, const auto& asked) {
        int ahead = 0, to_come = 0;
        bool reached = false;
        for (const stage::ReceivedRequest& request : requests) {
            reached = reached || asked(request);
            if (request.operation != "get_run_sheet" ||
                made_then.contains(request.params["channel_id"].toString()))
                continue;
            ++to_come;
            ahead += !reached;
        }
        EXPECT_TRUE(reached);
        EXPECT_LT(ahead, to_come / 2) << "reads ahead, of " << to_come << " for tiles still to come";
    };
    // A request without a cursor is for the first page, and so marks the start of a new read of
    // the list.
    expect_few_ahead(*made_at_list, [](const stage::ReceivedRequest& request) {
        return request.operation == "list_channels" && !request.params.contains("cursor");
    });
    expect_few_ahead(*made_at_write,
                     [](const stage::ReceivedRequest& request) { return request.operation == "go_live"; });
    // Only the Channel that went live has moved on, and so read again.
    QHash<QString, int> reads;
    for (const stage::ReceivedRequest& request : stage.requests("get_run_sheet"))
        ++reads[request.params["channel_id"].toString()];
    EXPECT_EQ(reads.size(), listed);
    // Iterating a QHash yields its values, so this counts the Channels that were read exactly
    // once: 199 of 200, the exception being Main, which went live.
    EXPECT_EQ(std::ranges::count(reads, 1), listed - 1);
}

// A few pages of huge Channels hold as much as a great many small ones: the list stops at what it may keep.
TEST_F(ControlRoom, AListOfHugeChannelsIsCutByWhatItHolds) {
    stage.settings().page_size = 1;
    // A QString takes two bytes a character, so a sixteenth of the bound in characters is an
    // eighth of it in bytes. Seven such names fit; the eighth, with its added digit and the other
    // Channels, goes past the bound.
    const QString huge(api::most_bytes / 16, u'n');  // An eighth of the bound, in UTF-16.
    for (int i = 0; i < 20; ++i) stage.add_channel(huge + QString::number(i));
    open();
    // The seeded four, and the huge ones until what they take would pass the bound.
    EXPECT_EQ(stage.count("list_channels"), 4 + 8);
    EXPECT_EQ(screen->findChildren<ChannelTile*>().size(), 4 + 7);
}

TEST_F(ControlRoom, OutagesAreRetriedButARefusalWaitsForTheUser) {
    // A default fault stands for an outage, which is retried without bothering the user: two
    // failures and the success make three requests and no error on the screen.
    stage.fail_next("list_channels", {}, 2);
    open();
    EXPECT_EQ(stage.count("list_channels"), 3);
    EXPECT_FALSE(is_shown(screen.get(), "error"));

    stage.fail_next("list_channels", {.status = 403, .code = "forbidden"});
    stage.start_uplink(main);
    ASSERT_BECOMES(refusals, 1);
    // The wait is meant to run out: after a 403 nothing may be sent again until the user clicks
    // the message's action, so Main must not turn ready in these 200 ms.
    EXPECT_FALSE(run_until([&] { return tile()->info().is_ready(); }, std::chrono::milliseconds(200)));
    click(screen.get(), "message_action");
    ASSERT_BECOMES(text("count_ready"), "1 READY");
    EXPECT_FALSE(is_shown(screen.get(), "error"));
}

TEST_F(ControlRoom, CatchesUpAfterAnOvertakenLoadAndAfterLostEvents) {
    open();
    stage.hold_next("list_channels");
    stage.start_uplink(main);
    ASSERT_BECOMES(stage.held("list_channels"), 1);
    // From here on the stage sends no events, so the screen can't learn of the broadcast from a
    // push. Showing it again asks for a new read while the held one is still under way, and that
    // request must not be lost because another read was already running.
    stage.settings().drop_events = true;
    stage.go_live(main, "Final");
    screen->hide();
    screen->show();
    stage.release("list_channels");
    ASSERT_BECOMES(text("count_live"), "1 LIVE");

    // Lets what is under way finish first, so that no earlier read can happen to pick up the new
    // run sheet. With events still dropped, the return of the push connection is then what makes
    // the tile catch up.
    finish_requests();
    as_admin("set_run_sheet", {{"channel_id", main}}, {{"titles", QJsonArray{"Encore"}}});
    stage.restart_push();
    ASSERT_BECOMES(text_of(tile(), "run_sheet"), "Run sheet · 1 next");
}

TEST_F(ControlRoom, OneTileShowsThePreviewAndThenTheBroadcast) {
    ScreenBench studio(stage, stage::seeded::admin);
    const auto sender = studio.media->make_sender();
    sender->start({.uplink_session_id = stage.start_uplink(main).toStdString(),
                   .source = {.uri = "pattern:320x180@25"}});
    open();
    // Empty until more than three frames were presented, so the waits below need moving pictures
    // from the named source and not just a changed state.
    const auto playing = [&] {
        const QJsonObject json = tile()->status_json();
        return json["frames_presented"].toInt() > 3
                   ? json["state"].toString() + ' ' + json["watching"].toString()
                   : QString();
    };
    ASSERT_BECOMES(playing(), "ready preview");
    const QWidget* video = find(tile(), "video");
    // internalWinId() reports a native window without creating one, as winId() would. The video
    // needs its parents native as well; the check on live_viewers shows that this does not spread
    // to widgets outside that chain.
    for (const QWidget* above = video; above; above = above->parentWidget())
        EXPECT_TRUE(above->internalWinId())
            << "the picture would not follow " << above->metaObject()->className();
    EXPECT_FALSE(find(screen.get(), "live_viewers")->internalWinId());

    stage.go_live(main, "Final");
    ASSERT_BECOMES(playing(), "live broadcast");
    // The video widget must survive the change from preview to broadcast, since a new one would
    // interrupt the picture.
    EXPECT_EQ(find(tile(), "video"), video);
    EXPECT_FALSE(try_find(tile("Drone 1"), "video"));
    EXPECT_EQ(bench.status.document()["tiles"].toArray().size(), 4);

    screen->hide();
    EXPECT_TRUE(tile()->status_json()["watching"].isNull());
    EXPECT_TRUE(bench.status.document()["tiles"].toArray().isEmpty());
    screen->show();
    ASSERT_BECOMES(playing(), "live broadcast");
}

TEST_F(ControlRoom, RunsABroadcastFromItsTitleToTheEndOfTheSession) {
    stage.start_uplink(main);
    open();
    click(tile(), "go_live");
    EXPECT_EQ(text_of(tile(), "title_save"), "Go live");
    fill(find(tile(), "title_edit"), "   ");
    EXPECT_FALSE(find(tile(), "title_save")->isEnabled());
    // The spaces around the title are trimmed, while "%1" has to come through untouched: text put
    // together with QString::arg could take it for a placeholder.
    fill(find(tile(), "title_edit"), " Heat %1 ");
    click(tile(), "title_save");
    ASSERT_BECOMES(tile()->info().broadcast_title, "Heat %1");

    click(tile(), "edit_title");
    fill(find(tile(), "title_edit"), "Heat 2");
    press(find(tile(), "title_edit"), Qt::Key_Return);
    ASSERT_BECOMES(tile()->info().broadcast_title, "Heat 2");
    EXPECT_FALSE(tile()->title_edit_open());

    click(tile(), "stop");
    EXPECT_EQ(text("dialog_title"), "Stop Heat 2?");
    click(dialog(), "confirm_action");
    ASSERT_BECOMES(tile()->info().state, "ready");

    // The same editor has another effect now: with the broadcast stopped the Channel is ready, so
    // the title is stored as the one up next and nothing goes live.
    click(tile(), "edit_title");
    fill(find(tile(), "title_edit"), "Final");
    click(tile(), "title_save");
    ASSERT_BECOMES(tile()->info().up_next_title, "Final");

    // Ending the session returns the title up next to the sheet, which was empty. That is why an
    // offline tile then reads "1 next".
    click(tile(), "end_session");
    EXPECT_THAT(text("consequence").toStdString(),
                HasSubstr("“Final” goes back to the top of the run sheet."));
    click(dialog(), "confirm_action");
    ASSERT_BECOMES(text_of(tile(), "run_sheet"), "Run sheet · 1 next");
    EXPECT_TRUE(tile()->info().is_offline());
}

TEST_F(ControlRoom, TheTitleEditorClosesOnlyWhenWhatItWasOpenedForIsGone) {
    const ChannelInfo ready{.id = main, .name = "Main", .state = "ready", .uplink_session_id = "UPL1"};
    ChannelInfo live = ready;
    live.state = "live";
    live.broadcast_id = "BRD1";
    const ChannelInfo offline{.id = main, .name = "Main", .state = "offline"};
    // go_live tells what the editor was opened for. Opened to go live, it has no purpose once the
    // Channel is live; opened to change a title, it outlasts the step from ready to live, but not
    // the end of the session. Unchanged info, as a repeated list read delivers, must not close it
    // over the user's typing.
    const struct {
        ChannelInfo before;
        bool go_live;
        ChannelInfo after;
        bool stays_open;
    } cases[] = {{ready, true, live, false},
                 {ready, false, live, true},
                 {ready, true, ready, true},
                 {live, false, offline, false}};
    for (const auto& c : cases) {
        ChannelTile tile(c.before, bench.context.viewers, {}, true, nullptr);
        tile.open_title_edit(c.go_live);
        ASSERT_TRUE(tile.title_edit_open());
        tile.set_info(c.after);
        EXPECT_EQ(tile.title_edit_open(), c.stays_open)
            << c.before.state.toStdString() << " to " << c.after.state.toStdString() << ", go live "
            << c.go_live;
    }
}

// The tile that holds the focus, or else the focused widget's name.
QString focus_place() {
    QWidget* const focused = QApplication::focusWidget();
    for (const QWidget* widget = focused; widget; widget = widget->parentWidget()) {
        if (const auto* tile = qobject_cast<const ChannelTile*>(widget)) return tile->info().name;
    }
    return focused ? focused->objectName() : "nothing";
}

// Tiles, and their editors, are made after the window has shown: Tab still goes through them where they
// stand.
TEST_F(ControlRoom, TabGoesThroughAnOpenedEditorOfALateTileInItsPlace) {
    for (int i = 4; i < int(ChannelFeed::most_channels); ++i) stage.add_channel(QString("Camera %1").arg(i));
    stage.start_uplink(stage.channel_id("Camera 100"));
    open();
    screen->activateWindow();
    ChannelTile* const late = tile("Camera 100");
    const struct {
        const char* editor;
        std::function<void()> open, close;
        const char* last;
    } cases[] = {
        {"title", [&] { late->open_title_edit(false); }, [&] { late->close_title_edit(); }, "title_save"},
        {"note", [&] { late->open_note_editor(); }, [&] { late->hide_note_form(); }, "note_post"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editor);
        c.open();
        QWidget* const field = QApplication::focusWidget();
        ASSERT_EQ(focus_place(), "Camera 100");
        QTest::keyClicks(field, "Heat 2");
        // Shift+Tab has to land in the tile before and Tab has to come back to the very same
        // field. Together they show that the late editor's first field stands at the tile's start
        // in the Tab order and not at the end of the window's.
        QTest::keyClick(field, Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(focus_place(), "Camera 99");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), field);
        QStringList through;
        // Tabs on until the focus leaves the tile, noting what it passes. The limit of 20 ends the
        // loop if the focus circles within the tile, and the check for Camera 101 then fails with
        // the list of names.
        while (focus_place() == "Camera 100" && through.size() < 20) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            through.append(QApplication::focusWidget()->objectName());
        }
        EXPECT_EQ(focus_place(), "Camera 101") << through.join(" ").toStdString();
        EXPECT_TRUE(through.contains(c.last)) << through.join(" ").toStdString();
        c.close();
    }
}

TEST_F(ControlRoom, OneConflictIsRetriedAndASecondIsShown) {
    // The uplink takes "Heat 1" off the sheet as the title up next, so going live needs no title
    // from the user.
    as_admin("set_run_sheet", {{"channel_id", main}}, {{"titles", QJsonArray{"Heat 1"}}});
    stage.start_uplink(main);
    open();
    // This refusal is answered by opening the title editor, not by an error on the tile, and
    // Escape has to give the focus back to the link that edits the title.
    stage.fail_next("go_live", {.status = 422, .code = "title_required"});
    click(tile(), "go_live");
    ASSERT_BECOMES(tile()->title_edit_open(), true);
    EXPECT_EQ(text_of(tile(), "tile_error"), "");
    press(find(tile(), "title_edit"), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), find(tile(), "edit_title"));

    stage.fail_next("go_live", conflict, 2);
    click(tile(), "go_live");
    ASSERT_BECOMES(is_shown(tile(), "tile_error"), true);
    EXPECT_THAT(text_of(tile(), "tile_error").toStdString(), StartsWith("Couldn't go live. "));
    // One request was refused for want of a title, and the click after it sent two: the first try
    // and a single retry after a conflict.
    EXPECT_EQ(stage.count("go_live"), 3);

    stage.fail_next("go_live", conflict);
    click(tile(), "go_live");
    ASSERT_BECOMES(tile()->info().broadcast_title, "Heat 1");
    // The retry succeeds with an empty body, so "Heat 1" was supplied by the service from the
    // title up next and not sent by the tile.
    EXPECT_EQ(last_body("go_live"), QJsonObject());
    EXPECT_FALSE(is_shown(tile(), "tile_error"));
}

TEST_F(ControlRoom, AConfirmationCountsOnlyForWhatItAskedAbout) {
    const QString first_session = stage.start_uplink(main);
    open();
    click(tile(), "end_session");
    // The session is replaced while the dialog about it is open. The confirmation belongs to the
    // first session and must not end the second, even though both are on the same Channel; the
    // broadcasts below follow the same rule.
    as_admin("end_uplink_session", {{"uplink_session_id", first_session}});
    const QString second_session = stage.start_uplink(main);
    ASSERT_BECOMES(tile()->info().uplink_session_id, second_session);
    click(dialog(), "confirm_action");

    const QString first = stage.go_live(main, "Heat 1");
    ASSERT_BECOMES(tile()->info().broadcast_id, first);
    click(tile(), "stop");
    as_admin("stop_broadcast", {{"broadcast_id", first}});
    const QString second = stage.go_live(main, "Heat 2");
    ASSERT_BECOMES(tile()->info().broadcast_id, second);
    click(dialog(), "confirm_action");
    // Waits until nothing is under way, so that a request sent by mistake would have been counted.
    // The calls made through as_admin are not part of these counts, which is why 0 is expected.
    finish_requests();
    EXPECT_EQ(stage.count("end_uplink_session") + stage.count("stop_broadcast"), 0);
}

TEST_F(ControlRoom, ANoteIsShownEditedAndRemoved) {
    open();
    click(tile(), "add_note");
    EXPECT_FALSE(find(tile(), "note_post")->isEnabled());
    fill(find(tile(), "note_input"), "Back shortly");
    click(tile(), "note_post");
    ASSERT_BECOMES(is_shown(tile(), "note_text"), true);
    EXPECT_FALSE(tile()->note_form_open() || is_shown(tile(), "add_note"));

    as_admin("set_channel_note", {{"channel_id", stage.channel_id("Drone 1")}}, {{"text", "Rain"}});
    ASSERT_BECOMES(is_shown(tile("Drone 1"), "note_text"), true);
    EXPECT_EQ(text_of(tile("Drone 1"), "note_text"), "Rain");
    click(tile("Drone 1"), "note_edit");
    // The form opens with the present text in it, so posting is possible at once, unlike the empty
    // form for a first note.
    EXPECT_TRUE(find(tile("Drone 1"), "note_post")->isEnabled());
    click(tile("Drone 1"), "note_cancel");

    // After the refusal the note must still be there with its link, so that the user can try
    // again; it goes when the service has accepted the removal.
    stage.fail_next("clear_channel_note", {.status = 403, .code = "forbidden"});
    click(tile(), "note_remove");
    ASSERT_BECOMES(refusals, 1);
    click(tile(), "note_remove");
    ASSERT_BECOMES(is_shown(tile(), "add_note"), true);
}

TEST_F(ControlRoom, TheRunSheetIsSavedEvenWhenEscapeIsPressedMeanwhile) {
    stage.clear_history();
    const QDateTime midnight = QDate::currentDate().startOfDay();
    // "Yesterday" ended two hours before local midnight and the two heats just after it, so the
    // list of what is done must begin at the start of the user's day.
    stage.add_ended_broadcast({main, "Yesterday", midnight.addSecs(-7200)});
    stage.add_ended_broadcast({main, "Heat 1", midnight.addSecs(1)});
    stage.add_ended_broadcast({main, "Heat 2", midnight.addSecs(2)});
    stage.go_live(main, "Heat 3");
    open();
    click(tile(), "run_sheet");
    ASSERT_BECOMES(visible_texts(find(dialog(), "run_sheet_done")),
                   (QStringList{"Done", "Heat 1", "Heat 2"}));
    EXPECT_EQ(text("run_sheet_now"), "Heat 3");

    // Lines are trimmed and blank ones dropped: the four lines typed here leave "Semi" and
    // "Final", hence "2 next".
    fill(find(dialog(), "run_sheet_titles"), " Semi \n\n  \nFinal");
    stage.hold_next("set_run_sheet");
    click(dialog(), "submit");
    ASSERT_BECOMES(stage.held("set_run_sheet"), 1);
    // Escape comes while the save is on its way to the stage. It may close the dialog but not call
    // off the write, so the tile must still show the new sheet after the release.
    press(dialog(), Qt::Key_Escape);
    stage.release("set_run_sheet");
    ASSERT_BECOMES(text_of(tile(), "run_sheet"), "Run sheet · 2 next");
    ASSERT_BECOMES(dialog(), nullptr);

    click(tile(), "stop");
    EXPECT_THAT(text("consequence").toStdString(), testing::EndsWith("Ready. Up next: Semi."));
}

TEST_F(ControlRoom, ARunSheetThatWasNeverReadCannotBeErased) {
    as_admin("set_run_sheet", {{"channel_id", main}}, {{"titles", QJsonArray{"Semi", "Final"}}});
    // The four tiles each read their sheet when made, and the dialog reads it once more, which
    // uses up the five failures. The next dialog then gets a real answer.
    stage.fail_next("get_run_sheet", {}, 5);
    open();
    click(tile(), "run_sheet");
    ASSERT_BECOMES(is_shown(dialog(), "error"), true);
    // Submitting is barred because the empty text field would replace a sheet the user has never
    // seen.
    EXPECT_FALSE(dialog()->submit_button()->isEnabled());
    click(dialog(), "cancel");

    click(tile(), "run_sheet");
    ASSERT_BECOMES(dialog()->submit_button()->isEnabled(), true);
    EXPECT_EQ(text("run_sheet_titles"), "Semi\nFinal");
    click(dialog(), "cancel");

    // A 404 is an answer, unlike an outage: the Channel has no sheet yet, so there is nothing to
    // lose and saving is allowed.
    stage.fail_next("get_run_sheet", {.status = 404, .code = "not_found"});
    click(tile("Drone 1"), "run_sheet");
    ASSERT_BECOMES(dialog()->submit_button()->isEnabled(), true);
}

TEST_F(ControlRoom, ASlowReadDoesNotUndoALaterRead) {
    open();
    stage.hold_next("get_run_sheet");
    stage.start_uplink(main);
    ASSERT_BECOMES(stage.held("get_run_sheet"), 1);
    as_admin("set_run_sheet", {{"channel_id", main}}, {{"titles", QJsonArray{"Semi", "Final"}}});
    stage.go_live(main, "Heat 1");
    ASSERT_BECOMES(text_of(tile(), "run_sheet"), "Run sheet · 2 next");
    // The older request is answered last. Its reply must be dropped, or the tile would go back to
    // what it showed before the newer read.
    stage.release("get_run_sheet");
    finish_requests();
    EXPECT_EQ(text_of(tile(), "run_sheet"), "Run sheet · 2 next");
}

TEST_F(ControlRoom, ASlowReadDoesNotUndoASavedRunSheet) {
    open();
    stage.hold_next("get_run_sheet");
    stage.start_uplink(main);
    ASSERT_BECOMES(stage.held("get_run_sheet"), 1);
    // The sheet is saved while the tile's read is still held, so the late reply describes the
    // sheet from before the save and must not replace "1 next".
    click(tile(), "run_sheet");
    fill(find(dialog(), "run_sheet_titles"), "Final");
    click(dialog(), "submit");
    ASSERT_BECOMES(dialog(), nullptr);
    stage.release("get_run_sheet");
    finish_requests();
    EXPECT_EQ(text_of(tile(), "run_sheet"), "Run sheet · 1 next");
}

}  // namespace
// The banner is made with a Channel's first Note, after the window has shown: its links stand where it does.
TEST_F(ControlRoom, TabGoesThroughTheNoteBannerOfALateTileInItsPlace) {
    for (int i = 4; i < int(ChannelFeed::most_channels); ++i) stage.add_channel(QString("Camera %1").arg(i));
    open();
    screen->activateWindow();
    ChannelTile* const late = tile("Camera 100");
    as_admin("set_channel_note", {{"channel_id", stage.channel_id("Camera 100")}}, {{"text", "Rain"}});
    ASSERT_BECOMES(is_shown(late, "note_text"), true);
    QWidget* const edit = find(late, "note_edit");
    // The walk starts on the banner's first link: back to Camera 99, forward to the same link, on
    // to note_remove and then to run_sheet. A banner appended to the end of the Tab order would
    // fail at the first step.
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focus_place(), "Camera 99");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), find(late, "note_remove"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focus_place(), "Camera 100");
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "run_sheet");
}

}  // namespace halvorune::desktop::control
