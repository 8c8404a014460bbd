/*
 * Runs the real history screen against a stage and checks what a user would see: filtering,
 * paging, focus and the detail page. A test puts ended broadcasts on the stage first, then calls
 * open_screen, since the screen reads its list on opening. From there it acts through keys, clicks
 * and scrolling, and waits for the rows to match. Where the order of answers matters, hold_next or
 * fail_next is set before the action that sends the request, and release lets the late answer
 * through.
 */
#include "desktop/screens/history/history_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

#include "desktop/kit/forms/pickers.h"
#include "desktop/kit/layout/page.h"
#include "tests/support/screen_fixture.h"

namespace halvorune::desktop::history {
namespace {

using namespace test;
using namespace std::chrono_literals;

QDateTime march(int day, int hour = 12) {
    return {QDate(2025, 3, day), QTime(hour, 0)};
}

class History : public ScreenFixture {
protected:
    // The tests compare whole lists and row counts, so a broadcast they did not add themselves
    // would upset them.
    History() { stage.clear_history(); }

    void open_screen() {
        open([](AppContext& context, QWidget*) {
            // The fixed clock makes "Last month" February and "this month" March 2025, on whatever
            // day the tests run.
            return new HistoryScreen(context, {.clock = [] { return march(15); }});
        });
        // A broadcast that ends later reaches the screen through the live topic, so a test may not
        // go on before the screen has subscribed to it.
        ASSERT_TRUE(run_until([&] { return stage.subscribers(stage.live_topic()) == 1; }));
        ASSERT_TRUE(all_answered());
        settle();
    }

    // "Heat 0" is the newest.
    void add_heats(int count) {
        // Each heat starts a minute before the previous one: Heat 0 at 12:00 on 14 March, Heat 69
        // at 10:51.
        for (int i = 0; i < count; ++i)
            stage.add_ended_broadcast({main, QString("Heat %1").arg(i), march(14).addSecs(-60 * i)});
    }
    const std::vector<kit::TableRow*>& rows() const { return find<kit::DataTable>(screen.get())->rows(); }
    bool lists(const QStringList& expected) const {
        // The answer to a changed filter comes later, so this waits for the titles to match, in
        // order, and is false only when the wait runs out.
        return run_until([&] {
            QStringList titles;
            for (const QWidget* row : rows()) titles.append(text_of(row, "title"));
            return titles == expected;
        });
    }
    // Walks to the option with the arrow keys, as a user would, so options lying in between are
    // selected on the way.
    void choose(const QString& filter, const QString& option) {
        auto* dropdown = find<kit::Dropdown>(screen.get(), filter);
        const int index = dropdown->findText(option);
        // findText gives -1 for an option that isn't there, an index the loop below would never
        // reach.
        ASSERT_GE(index, 0);
        while (dropdown->currentIndex() != index)
            press(dropdown, dropdown->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }
    QScrollBar* scroll_bar() const { return find<kit::Page>(screen.get(), "history_list")->scroll_bar(); }

    const QString main = stage.channel_id("Main");
    const QString drone = stage.channel_id("Drone 1");
};

TEST_F(History, FiltersByPeriodAndChannel) {
    // One second before midnight, 28 February 23:59:59, against "First" at midnight itself: the
    // start of a period belongs to it, the second before does not.
    stage.add_ended_broadcast({main, "February", march(1, 0).addSecs(-1)});
    stage.add_ended_broadcast({main, "First", march(1, 0)});
    // 3725 s is 1 h, 2 min and 5 s, hence the "1:02:05" expected in the row.
    stage.add_ended_broadcast({drone, "Twelfth", march(12, 23), 3725s, 17});
    open_screen();
    ASSERT_TRUE(lists({"Twelfth", "First"}));
    EXPECT_EQ(visible_texts(rows()[0]),
              (QStringList{"Twelfth", "Drone 1", "Member", "12 Mar · 23:00", "1:02:05", "17"}));

    choose("period", "Last month (February)");
    EXPECT_TRUE(lists({"February"}));
    choose("channel", "Drone 1");
    EXPECT_TRUE(shows("No Broadcasts on Drone 1 in this period."));

    choose("period", "Choose dates…");
    auto* to = find<kit::DateField>(screen.get(), "to");
    ASSERT_TRUE(to->isVisible());
    find<kit::DateField>(screen.get(), "from")->setDate({2025, 3, 20});
    EXPECT_EQ(to->date(), QDate(2025, 3, 20));
    // The end now lies before the 20th that was set as the start. The range must not come out
    // empty, and must include the whole of the 12th, as the broadcast began at 23:00.
    to->setDate({2025, 3, 12});
    EXPECT_TRUE(lists({"Twelfth"}));

    // The chosen Channel disappears while the screen is away. On return the filter falls back to
    // all Channels, which brings back the Drone 1 broadcast, while the chosen dates stay.
    choose("channel", "Drone 2");
    stage.remove_channel(stage.channel_id("Drone 2"));
    ASSERT_TRUE(all_answered());
    leave_and_return();
    EXPECT_TRUE(lists({"Twelfth"}));
    EXPECT_EQ(text("channel"), "All Channels");
}

// 807 px is what the screen has beside the sidebar at the window's least width.
TEST_F(History, ANarrowWindowKeepsTheTitlesAndTheTableWithinThePage) {
    add_heats(1);
    open_screen();
    const auto* table = find<kit::DataTable>(screen.get());
    // Column 2 names the streamer. It gives up its 220 px entirely in the narrow window, so that
    // the title keeps at least 150.
    for (const auto& [width, streamer_width] : {std::pair(1208, 220), std::pair(807, 0)}) {
        window.resize(width, 800);
        settle();
        EXPECT_GE(find(rows().front(), "title")->width(), 150) << width;
        EXPECT_EQ(table->heading(2)->width(), streamer_width) << width;
        // The table's right edge is put into the screen's coordinates, as the table doesn't start
        // at the screen's left edge.
        EXPECT_LE(table->mapTo(screen.get(), QPoint(table->width(), 0)).x(), screen->width()) << width;
    }
}

TEST_F(History, AnAnswerForAnEarlierFilterIsDropped) {
    stage.add_ended_broadcast({main, "February", march(1).addDays(-5)});
    stage.add_ended_broadcast({main, "Recent", march(14)});
    open_screen();
    stage.hold_next("list_broadcasts");
    choose("period", "Last month (February)");
    // The February request must have reached the stage before the filter changes again; otherwise
    // the hold could catch the request for the last 7 days.
    ASSERT_TRUE(holds("list_broadcasts"));
    choose("period", "Last 7 days");
    ASSERT_TRUE(lists({"Recent"}));
    stage.release("list_broadcasts");
    // Waits until the late answer has been dealt with. Counting the rows earlier would pass even
    // if February were about to be added.
    ASSERT_TRUE(all_answered());
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(History, PagesOnByScrollingAndResumesWhereAPageFailed) {
    stage.settings().page_size = 10;
    add_heats(70);
    open_screen();
    // The stage gives ten broadcasts to a page, yet 30 are listed: the screen gathers three pages
    // at a time. The 70 heats thus arrive as 30, 60 and 70 rows.
    ASSERT_EQ(rows().size(), 30u);
    const QWidget* first = rows().front();

    stage.fail_next("list_broadcasts");
    // Being 200 px from the end is enough to ask for more. The same value serves again below,
    // where the longer list puts it far from the end and the button has to be used.
    const int near_end = scroll_bar()->maximum() - 200;
    scroll_bar()->setValue(near_end);
    ASSERT_TRUE(shows("Try again"));
    click(widget("message_action"));
    ASSERT_TRUE(all_answered());
    EXPECT_EQ(rows().size(), 60u);

    settle();
    scroll_bar()->setValue(near_end);
    click(widget("more"));
    ASSERT_TRUE(shows("Heat 69"));
    EXPECT_EQ(rows().size(), 70u);
    // The same widget, not just the same title: rows already listed are kept when more are added,
    // and the scroll position with them.
    EXPECT_EQ(rows().front(), first);
    EXPECT_EQ(scroll_bar()->value(), near_end);
    EXPECT_FALSE(is_shown(screen.get(), "more"));
}

TEST_F(History, APageLongerThanWasAskedForIsCut) {
    add_heats(1);
    // A real item serves as the pattern, so that the copies read as proper broadcasts.
    QJsonObject heat =
        stage.call(stage::seeded::admin, "list_broadcasts", {{"state", "ended"}}).body["items"][0].toObject();
    QJsonArray crowd;
    for (int i = 0; i < 2'000; ++i) {
        // Distinct ids, such as BRD000000000000007 for i = 7, so that the rows are cut by number
        // and not for being duplicates.
        heat["id"] = QString("BRD%1").arg(i, 15, 10, QChar('0'));
        crowd.append(heat);
    }
    // Replaces the next answer with this body, under a status of success. It is set after the call
    // above, which uses the same operation.
    stage.fail_next("list_broadcasts",
                    {.status = 200, .raw_body = QJsonDocument(QJsonObject{{"items", crowd}}).toJson()});
    open_screen();
    EXPECT_EQ(rows().size(), 50u);
}

TEST_F(History, ANewlyEndedBroadcastJoinsTheHeadAndLeavesPagesAndFocusAlone) {
    stage.settings().page_size = 10;
    add_heats(40);
    open_screen();
    // All time has no bounds, so the new broadcast is listed whatever start the stage gives it.
    choose("period", "All time");
    ASSERT_TRUE(all_answered());
    rows()[2]->setFocus();

    const QString id = stage.go_live(drone, "Just now");
    stage.call(stage::seeded::admin, "stop_broadcast", {{"broadcast_id", id}});
    ASSERT_TRUE(shows("Just now"));
    ASSERT_EQ(rows().size(), 31u);
    EXPECT_EQ(text_of(rows()[0], "title"), "Just now");
    // The focus stays on the same broadcast, whose row has moved from index 2 to 3.
    EXPECT_TRUE(rows()[3]->hasFocus());

    click(widget("more"));
    ASSERT_TRUE(shows("Heat 39"));
    // 30 rows, the new one and the last ten: the row added at the head has not shifted the next
    // page, which would repeat or skip a heat.
    EXPECT_EQ(rows().size(), 41u);
}

TEST_F(History, TheDetailPageShowsOneBroadcastAndLeadsBackToItsRow) {
    for (const QString& title : awkward_texts) stage.add_ended_broadcast({main, title, march(4, 9), 45s, 3});
    open_screen();
    // The rows are used again after each visit to the detail page, so the table has to keep its
    // widgets while that page is open.
    for (QWidget* row : rows()) {
        press(row, Qt::Key_Return);
        ASSERT_TRUE(all_answered());
        EXPECT_TRUE(awkward_texts.contains(text("detail_title")));
        EXPECT_EQ(text("detail_title"), text_of(row, "title"));
        EXPECT_EQ(text("detail_subtitle"), "Main · streamed by Member · 4 Mar 2025, 09:00:00 to 09:00:45");
        EXPECT_TRUE(visible_texts(widget("stat_duration")).contains("00:45"));
        click(widget("copy_broadcast"));
        // A row is named "broadcast_" and the id, which shows that the id copied is that of this
        // very row.
        EXPECT_EQ("broadcast_" + QGuiApplication::clipboard()->text(), row->objectName());
        click(widget("back"));
        EXPECT_TRUE(row->hasFocus());
    }
}

TEST_F(History, TheDetailPageHeedsOnlyTheAnswerForItsOwnBroadcast) {
    add_heats(2);
    open_screen();
    stage.hold_next("get_broadcast");
    click(rows()[0]);
    ASSERT_TRUE(holds("get_broadcast"));
    // The answer is still held, so this title can only come from what the list already knew.
    EXPECT_EQ(text("detail_title"), "Heat 0");
    click(widget("back"));

    stage.fail_next("get_broadcast");
    click(rows()[1]);
    ASSERT_TRUE(run_until([&] { return is_shown(screen.get(), "detail_error"); }));
    // The answer for Heat 0 arrives while Heat 1 shows its error. It may neither change the title
    // nor clear the error.
    stage.release("get_broadcast");
    ASSERT_TRUE(all_answered());
    EXPECT_EQ(text("detail_title"), "Heat 1");
    EXPECT_TRUE(is_shown(screen.get(), "detail_error"));

    // Just one request was set to fail, so the error has no reason to outlast a return to the
    // screen.
    leave_and_return();
    EXPECT_FALSE(is_shown(screen.get(), "detail_error"));
}

}  // namespace
}  // namespace halvorune::desktop::history
