#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>

#include "desktop/api/paging.h"
#include "desktop/kit/controls/toggles.h"
#include "desktop/kit/table/data_table.h"
#include "tests/desktop/screens/control/control_fixture.h"

namespace halvorune::desktop::control {
namespace {

using namespace std::chrono_literals;
using namespace test;
using testing::ElementsAre;
using testing::IsSupersetOf;

// The test pushes the snapshots itself.
class ControlViewers : public ControlRoom {
protected:
    void SetUp() override {
        stage.settings().publish_presence = false;
        stage.go_live(main, "Final");
        open();
    }

    static QJsonObject watching(const QString& id, double latency_ms, const QJsonArray& channel_ids) {
        return {{"membership_id", id},
                {"watermark_code", "12345678"},
                {"latency_ms", latency_ms},
                {"channel_ids", channel_ids}};
    }

    // Returns once the screen has it.
    void push(QJsonObject data) {
        if (!data.contains("interval_ms")) data["interval_ms"] = 60'000;
        const QSignalSpy events(&bench.context.push, &api::PushClient::event_received);
        stage.publish(stage.control_room_topic(), "presence.snapshot", data);
        ASSERT_TRUE(
            run_until([&] { return !events.isEmpty() && events.last()[0] == stage.control_room_topic(); }));
        settle();
    }

    QStringList listed() const {
        QStringList emails;
        for (const QWidget* row : find<kit::DataTable>(screen.get())->rows())
            emails.append(text_of(row, "viewer_email"));
        return emails;
    }

    const QString viewer = stage.membership_id(stage::seeded::viewer);
};

TEST_F(ControlRoom, ARealViewerAppearsWithTheirOwnCodeAndIsDeactivated) {
    const QString broadcast = stage.go_live(main, "Final");
    open();
    ScreenBench at_home(stage, stage::seeded::viewer);
    const auto presenter = at_home.media->make_presenter();
    const auto handle =
        at_home.viewers.attach({media::StreamRef::Kind::viewer, broadcast.toStdString()}, *presenter);
    ASSERT_BECOMES(text_of(tile(), "viewers"), "1");
    EXPECT_EQ(text("viewer_email"), stage::seeded::viewer);
    EXPECT_EQ(text("viewer_code"), QString::number(handle.stats().watermark_code));
    EXPECT_EQ(text("panel_subtitle"), "Final · 1 watching");

    click(screen.get(), "viewer_deactivate");
    EXPECT_EQ(text("consequence"),
              "Their access stops immediately, including the Broadcast they’re watching now. They’ll see "
              "“Your access has been deactivated. Contact Demo.” An Admin can reactivate them.");
    click(dialog(), "confirm_action");
    ASSERT_BECOMES(text("panel_footer"), "0 shown.");
    ASSERT_BECOMES(handle.status().state, media::ViewerState::ended);
}

TEST_F(ControlViewers, FiguresGoWhenTheSnapshotsStop) {
    const QJsonObject uplink{{"bitrate_bps", 900'000}, {"capacity_bps", 2'500'000}, {"weak", true}};
    QJsonObject data{
        {"channels",
         QJsonArray{QJsonObject{
             {"channel_id", main}, {"viewers", 7}, {"latency_p50_ms", 80.5}, {"uplink", uplink}}}},
        {"viewers", QJsonArray{watching(viewer, 80, {main})}}};
    push(data);
    EXPECT_THAT(visible_texts(tile()), IsSupersetOf({"7", "81 ms", "2.5 Mbit/s"}));
    EXPECT_TRUE(tile()->view().uplink_weak);
    EXPECT_EQ(tile("Drone 1")->status_json()["viewers"], 0);
    EXPECT_EQ(status().value("viewers")[0]["email"], stage::seeded::viewer);

    data["interval_ms"] = 100;
    push(data);
    // A redraw that sees the staleness first must not keep it from the tiles.
    ASSERT_BECOMES(status().value("presence_fresh"), false);
    fill(find(screen.get(), "viewer_search"), "a");
    ASSERT_BECOMES(text_of(tile(), "viewers"), "—");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(is_shown(screen.get(), "live_indicator"));
    EXPECT_EQ(text("filter_" + main), "Main · —");
}

TEST_F(ControlViewers, RowsAreFilteredSortedAndUpdatedInPlace) {
    const QString drone = stage.channel_id("Drone 1");
    stage.add_account({"late@example.test"});
    const QString late = stage.membership_id("late@example.test");
    push({{"viewers", QJsonArray{watching(viewer, 120, {main}), watching(late, 240, {drone})}}});
    EXPECT_THAT(listed(), ElementsAre(stage::seeded::viewer));
    click(screen.get(), "filter_all");
    click(screen.get(), "filter_all");
    EXPECT_TRUE(find<kit::Pill>(screen.get(), "filter_all")->isChecked());
    ASSERT_BECOMES(listed(), (QStringList{"late@example.test", stage::seeded::viewer}));

    QWidget* row = find(screen.get(), "viewer_" + viewer);
    push({{"viewers", QJsonArray{watching(viewer, 150.4, {drone, main}), watching(late, 240, {drone})}}});
    ASSERT_EQ(find(screen.get(), "viewer_" + viewer), row);
    EXPECT_THAT(visible_texts(find(row, "viewer_latencies")),
                ElementsAre("Drone 1", "150 ms", "Main", "150 ms"));
    EXPECT_EQ(find<kit::Label>(row, "viewer_channel_latency")->colour(), kit::colour::amber_text);

    click(find<kit::DataTable>(screen.get())->heading(1));
    EXPECT_THAT(listed(), ElementsAre(stage::seeded::viewer, "late@example.test"));
    fill(find(screen.get(), "viewer_search"), " LATE ");
    EXPECT_THAT(listed(), ElementsAre("late@example.test"));
}

TEST_F(ControlViewers, TheListStaysWhereItWasScrolledToWhenItsOrderChanges) {
    QJsonArray viewers;
    for (int i = 0; i < 30; ++i) viewers.append(watching(QString("MEM%1").arg(i), i, {main}));
    push({{"viewers", viewers}});
    QScrollBar* bar = find<QScrollArea>(screen.get(), "table_scroll")->verticalScrollBar();
    ASSERT_BECOMES(bar->maximum() > 300, true);
    bar->setValue(300);
    viewers[0] = watching("MEM0", 500, {main});
    push({{"viewers", viewers}});
    EXPECT_EQ(bar->value(), 300);
}

TEST_F(ControlViewers, ANarrowListStillSaysWhoIsWatching) {
    push({{"viewers", QJsonArray{watching(viewer, 10, {main})}}});
    EXPECT_GT(find(screen.get(), "viewer_channels")->width(), 0);
    // As wide as in the default window: every column stays, each heading on one line.
    find(screen.get(), "live_viewers")->setFixedWidth(636);
    settle();
    EXPECT_GT(find(screen.get(), "viewer_channels")->width(), 0);
    for (int column = 0; column < 4; ++column) {
        const kit::Label* heading = find<kit::DataTable>(screen.get())->heading(column);
        EXPECT_GE(heading->width(), heading->fontMetrics().horizontalAdvance(heading->text()))
            << heading->text().toStdString();
    }
    auto* table = find<kit::DataTable>(screen.get());
    EXPECT_FALSE(table->left_out_marker()->isVisible());
    // Where the headings' face is drawn a few per cent wider and the tiles leave the aside a little less,
    // as under another system's font engine, the columns still hold.
    for (int column = 1; column < 4; ++column) {
        kit::TypeStyle wider = table->heading(column)->type();
        wider.letter_spacing += 0.02;
        table->heading(column)->set_type(wider);
    }
    find(screen.get(), "live_viewers")->setFixedWidth(630);
    settle();
    EXPECT_GT(find(screen.get(), "viewer_channels")->width(), 0);
    EXPECT_FALSE(table->left_out_marker()->isVisible());

    find(screen.get(), "live_viewers")->setFixedWidth(520);
    ASSERT_BECOMES(find(screen.get(), "viewer_channels")->width(), 0);
    EXPECT_GE(find(screen.get(), "viewer_email")->width(), 130);
    EXPECT_TRUE(table->left_out_marker()->isVisible());
    EXPECT_EQ(table->left_out_marker()->toolTip(), "Also watching shows in a wider window");

    // At its least width the latency column gives way too, and the pills take a second line.
    for (const QString name : {"Drone 1", "Drone 2", "Drone 3"})
        stage.go_live(stage.channel_id(name), "Sweep");
    find(screen.get(), "live_viewers")->setFixedWidth(360);
    ASSERT_BECOMES(try_find<kit::Pill>(screen.get(), "filter_" + stage.channel_id("Drone 3")) != nullptr,
                   true);
    settle();
    EXPECT_GE(find(screen.get(), "viewer_email")->width(), 90);
    // The subtitle beside the title once showed "Final · 0 …" with room to spare.
    EXPECT_TRUE(find(screen.get(), "live_indicator")->isVisible());
    const auto* subtitle = find<kit::Label>(screen.get(), "panel_subtitle");
    EXPECT_EQ(subtitle->text(), subtitle->full_text());
    const QList<kit::Pill*> pills = find(screen.get(), "live_viewers")->findChildren<kit::Pill*>();
    ASSERT_EQ(pills.size(), 5);
    for (const kit::Pill* pill : pills) {
        EXPECT_GE(pill->width(), pill->sizeHint().width()) << pill->text().toStdString();
        EXPECT_LE(pill->mapTo(pill->parentWidget(), pill->rect().bottomRight()).x(),
                  pill->parentWidget()->width());
    }
    EXPECT_GT(pills.back()->y(), pills.front()->y());
    // The second line pushes the table down rather than lie under it.
    QWidget* aside = find(screen.get(), "live_viewers");
    EXPECT_GT(table->mapTo(aside, QPoint()).y(),
              pills.back()->mapTo(aside, pills.back()->rect().bottomLeft()).y());
}

// Over all Channels the latency heading is twice as long as over one. In the least aside it once kept its
// one line and left the Viewer's column 28 px: "VIEW" over "vi…" and a cut Watermark code.
TEST_F(ControlViewers, OverAllChannelsTheViewerKeepsTheirColumnAndTheLatencyHeadingWraps) {
    push({{"viewers", QJsonArray{watching(viewer, 10, {main, stage.channel_id("Drone 1")})}}});
    click(screen.get(), "filter_all");
    auto* table = find<kit::DataTable>(screen.get());
    const kit::Label* latency = table->heading(1);
    ASSERT_EQ(latency->text(), "Latency per Channel ↓");
    struct Case {
        int aside_width;
        bool one_line;
    };
    // From the least aside to the one of the default window.
    for (const Case& c : {Case{360, false}, Case{400, false}, Case{440, true}, Case{636, true}}) {
        find(screen.get(), "live_viewers")->setFixedWidth(c.aside_width);
        settle();
        EXPECT_GE(table->heading(0)->width(), 100) << c.aside_width;
        EXPECT_EQ(find(screen.get(), "viewer_email")->width(), table->heading(0)->width()) << c.aside_width;
        const auto* code = find<kit::Label>(screen.get(), "viewer_code");
        EXPECT_GE(code->width(), code->sizeHint().width()) << c.aside_width;
        EXPECT_LE(latency->heightForWidth(latency->width()), latency->height()) << c.aside_width;
        EXPECT_EQ(latency->width() >= latency->fontMetrics().horizontalAdvance(latency->text()), c.one_line)
            << c.aside_width;
        EXPECT_EQ(find(screen.get(), "viewer_latencies")->width(), latency->width()) << c.aside_width;
    }
}

// Four Channels' lines in a row: in a list squeezed below its rows' height they were once pressed into the
// row's least height until they overlapped, and a Viewer who starts watching more keeps their row.
TEST_F(ControlViewers, ARowGrowsToHoldALatencyLineForEachChannelWatched) {
    QJsonArray four;
    for (const QString name : {"Main", "Drone 1", "Drone 2", "Drone 3"}) four.append(stage.channel_id(name));
    QJsonArray viewers;
    for (int i = 0; i < 4; ++i) viewers.append(watching(QString("MEM%1").arg(i), 10 + i, four));
    viewers.append(watching(viewer, 1, {main}));
    push({{"viewers", viewers}});
    click(screen.get(), "filter_all");
    screen->resize(775, 392);  // What the least window leaves the control room.
    const auto lines_stand_apart = [&](const QString& id, int lines) {
        settle();
        const QWidget* row = find(screen.get(), "viewer_" + id);
        const QWidget* cell = find(row, "viewer_latencies");
        const QList<kit::Label*> names = cell->findChildren<kit::Label*>("viewer_channel_name");
        ASSERT_EQ(names.size(), lines) << id.toStdString();
        int below = cell->mapTo(row, QPoint()).y();
        for (const kit::Label* name : names) {
            const QRect line(name->parentWidget()->mapTo(row, QPoint()), name->parentWidget()->size());
            EXPECT_GE(line.top(), below) << id.toStdString() << " " << name->text().toStdString();
            EXPECT_GE(line.height(), name->fontMetrics().height()) << name->text().toStdString();
            below = line.bottom() + 1;
        }
        EXPECT_LE(below, row->height()) << id.toStdString();
        EXPECT_GE(row->height(), 52);
    };
    for (int i = 0; i < 4; ++i) lines_stand_apart(QString("MEM%1").arg(i), 4);
    lines_stand_apart(viewer, 1);
    EXPECT_EQ(find(screen.get(), "viewer_" + viewer)->height(), 52);

    QWidget* row = find(screen.get(), "viewer_" + viewer);
    viewers[4] = watching(viewer, 1, four);
    push({{"viewers", viewers}});
    ASSERT_EQ(find(screen.get(), "viewer_" + viewer), row);
    lines_stand_apart(viewer, 4);
    viewers[4] = watching(viewer, 1, {main});
    push({{"viewers", viewers}});
    lines_stand_apart(viewer, 1);
    EXPECT_EQ(row->height(), 52);
}

TEST_F(ControlViewers, ALongChannelNameIsCutInItsPillAndLeavesThePanelNarrow) {
    const QString long_name = QString("Northern stand camera %1 second tier").arg(QString(50, 'x'));
    const QString id = stage.add_channel(long_name);
    stage.go_live(id, "Sweep");
    ASSERT_BECOMES(try_find<kit::Pill>(screen.get(), "filter_" + id) != nullptr, true);
    settle();
    const auto* pill = find<kit::Pill>(screen.get(), "filter_" + id);
    EXPECT_TRUE(pill->toolTip().startsWith(long_name)) << pill->toolTip().toStdString();
    EXPECT_TRUE(pill->text().contains(u'…'));
    EXPECT_TRUE(pill->toolTip().endsWith(pill->text().section(u'…', 1))) << "the count stays";
    QWidget* aside = find(screen.get(), "live_viewers");
    EXPECT_LE(aside->minimumSizeHint().width(), 360);
    EXPECT_LE(pill->width(), aside->width() - 40);
}

// Four long names live: the pills take three lines, and a chosen one's name in the heading gives way.
TEST_F(ControlRoom, PillsOnThreeLinesAndALongChosenNameStayAboveTheTable) {
    QStringList ids;
    for (const char* side : {"Northern", "Southern", "Eastern", "Western"}) {
        const QString name =
            QString("%1 stand camera above the finishing line %2").arg(side, QString(40, 'x'));
        ids.append(stage.add_channel(name));
        stage.go_live(ids.back(), "Sweep");
    }
    open();
    screen->resize(1370, 745);
    QWidget* aside = find(screen.get(), "live_viewers");
    const QWidget* table = find(screen.get(), "viewer_list");
    const auto pill_above_the_table = [&](const kit::Pill* pill) {
        return table->mapTo(aside, QPoint()).y() > pill->mapTo(aside, pill->rect().bottomLeft()).y();
    };
    const auto pills_stand_above_the_table = [&] {
        // The pills' lines and the table below them settle over a few turns of a loaded event loop.
        (void)test::run_until(
            [&] { return std::ranges::all_of(aside->findChildren<kit::Pill*>(), pill_above_the_table); });
        const QList<kit::Pill*> pills = aside->findChildren<kit::Pill*>();
        EXPECT_EQ(pills.size(), 5);
        for (const kit::Pill* pill : pills) {
            EXPECT_GT(table->mapTo(aside, QPoint()).y(), pill->mapTo(aside, pill->rect().bottomLeft()).y())
                << pill->text().toStdString();
        }
    };
    ASSERT_BECOMES(aside->findChildren<kit::Pill*>().size(), 5);
    pills_stand_above_the_table();

    click(screen.get(), "filter_" + ids.first());
    ASSERT_BECOMES(text("panel_subtitle").startsWith("Sweep"), true);
    pills_stand_above_the_table();
    const auto* title = find<kit::Label>(screen.get(), "panel_title");
    EXPECT_TRUE(title->text().endsWith(u'…')) << title->text().toStdString();
    EXPECT_LE(title->mapTo(aside, QPoint(title->width(), 0)).x(), aside->width());
}

TEST_F(ControlRoom, InTheLeastWindowPillsBeyondThreeLinesScrollAboveTheTable) {
    for (const char* side : {"Northern", "Southern", "Eastern", "Western"}) {
        const QString id = stage.add_channel(QString("%1 stand camera %2").arg(side, QString(60, 'x')));
        stage.go_live(id, "Sweep");
    }
    open();
    screen->resize(775, 392);  // What the least window leaves the control room.
    QWidget* aside = find(screen.get(), "live_viewers");
    ASSERT_BECOMES(aside->findChildren<kit::Pill*>().size(), 5);
    settle();

    const auto* area = find<QScrollArea>(screen.get(), "filter_pills");
    const QWidget* table = find(screen.get(), "viewer_list");
    EXPECT_LE(area->mapTo(aside, QPoint(0, area->height())).y(), table->mapTo(aside, QPoint()).y());
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    for (const kit::Pill* pill : aside->findChildren<kit::Pill*>()) {
        EXPECT_LE(pill->geometry().bottom(), area->widget()->height()) << pill->text().toStdString();
    }
}

TEST_F(ControlViewers, TabGoesFromTheSearchThroughThePillsToTheTable) {
    push({{"viewers", QJsonArray{watching(viewer, 10, {main})}}});
    stage.go_live(stage.channel_id("Drone 1"), "Sweep");
    ASSERT_BECOMES(try_find<kit::Pill>(screen.get(), "filter_" + stage.channel_id("Drone 1")) != nullptr,
                   true);
    settle();
    screen->activateWindow();
    find(screen.get(), "viewer_search")->setFocus(Qt::TabFocusReason);
    const QWidget* heading = find<kit::DataTable>(screen.get())->heading(1);
    QStringList order;
    while (QApplication::focusWidget() && QApplication::focusWidget() != heading && order.size() < 20) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    EXPECT_THAT(order, ElementsAre("filter_all", "filter_" + main, "filter_" + stage.channel_id("Drone 1"),
                                   heading->objectName()));
}

TEST_F(ControlViewers, AStrangerIsAskedAboutAgainAfterAnOutageButNotAfterA404) {
    stage.fail_next("get_viewer");
    for (int i = 0; i < 4; ++i) {
        push({{"viewers", QJsonArray{watching("MEM000000000000000", 10, {main})}}});
        finish_requests();
    }
    EXPECT_EQ(stage.count("get_viewer"), 2);
    click(screen.get(), "viewer_deactivate");
    EXPECT_EQ(text("dialog_title"), "Deactivate 12345678?");
}

TEST_F(ControlViewers, AFailedDirectoryIsNotReadAgainByPresenceAndSaysWhy) {
    screen.reset();
    stage.clear_requests();
    stage.fail_next("list_viewers", {.status = 503, .code = "unavailable"});
    open();
    finish_requests();
    const int one_read = stage.count("list_viewers");
    ASSERT_GT(one_read, 0);

    for (int i = 0; i < 5; ++i) {
        push({{"viewers", QJsonArray{watching(viewer, 10, {main})}}});
        finish_requests();
    }
    EXPECT_EQ(stage.count("list_viewers"), one_read);
    EXPECT_EQ(listed(), QStringList{"—"});
    EXPECT_TRUE(text("panel_message").startsWith("Couldn't load the Viewers' addresses. "));

    click(screen.get(), "message_action");
    finish_requests();
    EXPECT_EQ(listed(), QStringList{stage::seeded::viewer});
    EXPECT_FALSE(is_shown(screen.get(), "panel_message"));
}

// Past the most that a list is read to, the directory keeps what it read and asks about the rest one by one.
TEST_F(ControlViewers, ADirectoryTooLongToReadWholeKeepsItsFirstViewers) {
    screen.reset();
    stage.settings().page_size = 1;
    QString beyond;
    for (int i = 0; i <= api::most_pages; ++i) {
        const QString email = QString("v%1@example.test").arg(i);
        stage.add_account({.email = email});
        beyond = stage.membership_id(email);
    }
    stage.clear_requests();
    open();
    finish_requests();
    EXPECT_EQ(stage.count("list_viewers"), api::most_pages);

    push({{"viewers", QJsonArray{watching(viewer, 20, {main}), watching(beyond, 10, {main})}}});
    finish_requests();
    EXPECT_EQ(listed(),
              QStringList({stage::seeded::viewer, QString("v%1@example.test").arg(api::most_pages)}));
    EXPECT_EQ(stage.count("get_viewer"), 1) << "only the one beyond the list";
    EXPECT_FALSE(is_shown(screen.get(), "panel_message"));
}

TEST_F(ControlViewers, AFailedDirectoryIsReadAgainAfterAWait) {
    screen.reset();
    stage.clear_requests();
    stage.fail_next("list_viewers");
    open({.directory_retry_first_ms = 50ms});
    ASSERT_BECOMES(stage.count("list_viewers"), 2);
    push({{"viewers", QJsonArray{watching(viewer, 10, {main})}}});
    ASSERT_BECOMES(listed(), QStringList{stage::seeded::viewer});
    EXPECT_FALSE(is_shown(screen.get(), "panel_message"));
}

TEST_F(ControlViewers, ADeactivatedViewerStaysHiddenUntilTheyHaveLeftAndComeBack) {
    const QJsonObject present{{"viewers", QJsonArray{watching(viewer, 10, {main})}}};
    const auto deactivate = [&] {
        click(screen.get(), "viewer_deactivate");
        click(dialog(), "confirm_action");
        finish_requests();
    };
    push(present);
    stage.fail_next("deactivate_viewer");
    deactivate();
    EXPECT_TRUE(text("panel_message").startsWith("Couldn't deactivate viewer@example.test. "));

    stage.fail_next("deactivate_viewer", {.status = 409, .code = "conflict"});
    deactivate();
    push(present);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(status()["viewers"].toArray().isEmpty());
    EXPECT_FALSE(is_shown(screen.get(), "panel_message"));

    push({});
    push(present);
    ASSERT_BECOMES(listed(), QStringList{stage::seeded::viewer});
}

TEST_F(ControlViewers, WithoutAWayToAskNothingThatNeedsAskingIsDone) {
    screen.reset();
    open({.confirm = {}});
    push({{"viewers", QJsonArray{watching(viewer, 10, {main})}}});
    click(screen.get(), "viewer_deactivate");
    click(tile(), "stop");
    finish_requests();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(stage.count("deactivate_viewer") + stage.count("stop_broadcast"), 0);
    EXPECT_EQ(listed(), QStringList{stage::seeded::viewer});
}

TEST_F(ControlViewers, AMemberWhoBecomesAViewerLosesPreviewsAndDeactivate) {
    stage.start_uplink(stage.channel_id("Drone 1"));
    ASSERT_BECOMES(is_shown(tile("Drone 1"), "video"), true);
    push({{"viewers", QJsonArray{watching(viewer, 10, {main})}}});
    stage.set_role(stage::seeded::member, stage::Role::viewer);
    api::refresh_local_session(&bench.context.session);
    ASSERT_BECOMES(is_shown(screen.get(), "viewer_deactivate"), false);
    EXPECT_TRUE(visible_texts(find(tile("Drone 1"), "offline_state")).contains("Ready"));
    EXPECT_TRUE(tile("Drone 1")->status_json()["watching"].isNull());
}

}  // namespace
}  // namespace halvorune::desktop::control
