/*
 * Drives the selection of Broadcasts in view through Channel lists, starts, ends and presses, and
 * compares the outcome as a short string; the last two tests cover reading a Channel from JSON and
 * the rectangles of the grid. Times are passed in as milliseconds, so no test waits for a clock.
 * State builds up within a test and the order of calls matters: a late list must not undo an end,
 * and a Broadcast already considered is not offered again.
 */
#include "desktop/screens/watch/selection.h"

#include <gmock/gmock.h>

#include <QJsonDocument>

#include "desktop/screens/watch/grid.h"
#include "tests/support/qt.h"

namespace halvorune::desktop::watch {
namespace {

// One Channel for each letter, live with the Broadcast "b<letter>" when the letter is a capital.
Channels channels(const QString& letters) {
    Channels list;
    for (const QChar letter : letters) {
        // The lower-case letter serves as both id and name, so "aB" gives a ready Channel a and a
        // live Channel b with the Broadcast "bb".
        const QString id = letter.toLower();
        list.push_back({.id = id, .name = id, .state = Channel::State::ready});
        if (!letter.isUpper()) continue;
        list.back().state = Channel::State::live;
        list.back().broadcast_id = "b" + id;
    }
    return list;
}

// The Channels in view, "†" after an ended one, then "?" and the one on offer.
QString view(const Selection& selection) {
    // For example, "a†b?c" reads as a ended but still shown, b running, and c on offer. An offer
    // is not part of the view.
    QString text;
    for (const ViewEntry& entry : selection.visible_entries())
        text += entry.channel_id + (entry.ended ? "†" : "");
    return selection.offer_channel() ? text + "?" + selection.offer_channel()->id : text;
}

// Six of the seven Channels are live: a to d fill the four places, and of e and f the last is
// offered. The same list a second time returns false, since it changes nothing.
TEST(Selection, TakesFourAndOffersTheLastOfTheRestOnlyOnce) {
    Selection selection;
    EXPECT_TRUE(selection.set_channels(channels("ABCDEFg"), 0));
    EXPECT_FALSE(selection.set_channels(channels("ABCDEFg"), 0));
    EXPECT_EQ(view(selection), "abcd?f");
    // Each call must return false for the next one to run: the first two find the view full, and g
    // is not live.
    EXPECT_FALSE(selection.accept_offer() || selection.toggle("e") || selection.toggle("g"));

    // The order counts here: b must leave before the offer can take its place, and then a goes.
    // The next list still names a, b and e as live, yet none of them comes back.
    EXPECT_TRUE(selection.toggle("b") && selection.accept_offer() && selection.remove("ba"));
    selection.set_channels(channels("ABCDEFg"), 0);
    EXPECT_EQ(view(selection), "cdf");

    selection.auto_add = false;
    // With auto_add off, a start becomes an offer even though a place is free. The list that
    // follows has g as ready, so the offer goes.
    EXPECT_TRUE(selection.broadcast_started("g", "bg", "Title", 0));
    EXPECT_EQ(view(selection), "cdf?g");
    selection.set_channels(channels("ABCDEFg"), 0);
    EXPECT_EQ(view(selection), "cdf");
}

TEST(Selection, AnEndedBroadcastStaysFiveSecondsAndNeverComesBack) {
    Selection selection;
    selection.set_channels(channels("AB"), 0);
    EXPECT_TRUE(selection.set_note("a", "Hello"));
    selection.toggle_focus("ba");
    EXPECT_EQ(view(selection), "a");

    // The end also clears the focus on a, so b shows again beside it. From here on neither a start
    // nor a list that still names "ba" may revive it, and its note is gone.
    EXPECT_TRUE(selection.broadcast_ended("ba", 1000));
    EXPECT_FALSE(selection.broadcast_started("a", "ba", "", 1000));
    selection.set_channels(channels("AB"), 2000);
    selection.toggle_focus("ba");
    EXPECT_EQ(view(selection), "a†b");
    EXPECT_EQ(selection.find("ba")->note, "");
    EXPECT_EQ(selection.resume_list(), QStringList{"bb"});

    // The end came at 1000, so 5999 is 4999 ms later and too early, while 6000 is exactly five
    // seconds and enough. With auto_remove off, the entry stays even then.
    EXPECT_FALSE(selection.purge_ended(5999));
    selection.auto_remove = false;
    EXPECT_FALSE(selection.purge_ended(6000));
    selection.auto_remove = true;
    EXPECT_TRUE(selection.purge_ended(6000));
    EXPECT_EQ(view(selection), "b");
}

TEST(Selection, FocusesOneOfSeveralRunningBroadcastsUntilTheViewChanges) {
    Selection selection;
    selection.set_channels(channels("A"), 0);
    selection.toggle_focus("ba");
    EXPECT_FALSE(selection.focus()) << "alone in view";

    selection.set_channels(channels("ABC"), 0);
    selection.toggle_focus("bb");
    EXPECT_EQ(view(selection), "b");
    selection.toggle_focus("bc");
    EXPECT_EQ(view(selection), "abc") << "any second press leaves the focus";

    selection.toggle_focus("bb");
    EXPECT_TRUE(selection.remove("bc"));
    EXPECT_FALSE(selection.focus()) << "removing any entry";
    selection.toggle_focus("bb");
    EXPECT_TRUE(selection.toggle("c"));
    EXPECT_FALSE(selection.focus()) << "adding one";

    selection.toggle_focus("bb");
    selection.broadcast_ended("ba", 0);
    EXPECT_EQ(selection.focus(), "bb") << "another one ending";
    selection.broadcast_ended("bb", 0);
    EXPECT_FALSE(selection.focus()) << "its own end";
    selection.toggle_focus("bb");
    EXPECT_FALSE(selection.focus()) << "an ended one";
}

// The resumed ids only wait until a list comes, so applying them changes nothing yet. Then e and f
// come first, in the order of the list and not of the resume call, and a and b fill the rest. As
// "bd" has ended, the last one left to offer is c.
TEST(Selection, ResumedBroadcastsComeFirstEvenWhenAnEndIsHeardBeforeTheFirstList) {
    Selection selection;
    EXPECT_FALSE(selection.apply_resume({"bf", "be", "bd"}));
    selection.broadcast_ended("bd", 0);
    EXPECT_FALSE(selection.loaded());
    selection.set_channels(channels("ABCDEF"), 0);
    EXPECT_EQ(view(selection), "efab?c");
}

// After a push reconnect, an end may come whose start was not heard.
TEST(Selection, AListReadBeforeAnEndDoesNotBringTheBroadcastBack) {
    Selection selection;
    selection.set_channels(channels("ab"), 0);
    EXPECT_FALSE(selection.broadcast_ended("bb", 100)) << "nothing here holds it yet";
    selection.set_channels(channels("aB"), 200);
    EXPECT_EQ(view(selection), "");
    EXPECT_FALSE(selection.find_channel("b")->is_live());
}

TEST(Selection, AFloodOfEndsThatNoChannelHoldsChangesNothingAndKeepsOnlyTheLatest) {
    Selection selection;
    selection.set_channels(channels("Ab"), 0);
    EXPECT_FALSE(selection.broadcast_ended("bb", 0)) << "b is not live";
    constexpr int per_second = 2000, seconds = 30;
    int changes = 0;
    // 60,000 ends are spread over 30 seconds, one each half millisecond. Adding up the returned
    // values shows that not one of them reports a change.
    for (int i = 0; i < per_second * seconds; ++i)
        changes += selection.broadcast_ended(QString("bx%1").arg(i), std::int64_t{i} * 1000 / per_second);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(selection.ends_kept(), Selection::most_ends_kept);

    const auto b_live_with = [](const QString& broadcast_id) {
        Channels list = channels("AB");
        list[1].broadcast_id = broadcast_id;
        return list;
    };
    const std::int64_t end_ms = seconds * 1000;
    // The ids run from bx0 to bx59999, so the oldest of the latest most_ends_kept has the number
    // 60,000 less that bound. A list naming it live must still be refused, which pins the bound to
    // the exact entry.
    selection.set_channels(b_live_with(QString("bx%1").arg(per_second * seconds - Selection::most_ends_kept)),
                           end_ms);
    EXPECT_EQ(view(selection), "a") << "the oldest end that is kept";
    selection.set_channels(b_live_with("bx0"), end_ms);
    EXPECT_EQ(view(selection), "ab") << "an end long forgotten";
}

// Lists read before the end keep coming, each after a flood of ends that no Channel holds.
TEST(Selection, NoFloodOfUnknownEndsTakesTheEndOfABroadcastThatAChannelHeld) {
    Selection selection;
    selection.set_channels(channels("AB"), 0);
    EXPECT_TRUE(selection.broadcast_ended("bb", 0));
    constexpr int per_second = 20'000, seconds = 30;
    // Between two late lists come 100,000 unknown ends, more than the bound, so it would not be
    // enough for each list to renew the end of "bb". That end has to survive the flood by itself.
    for (int i = 1; i <= per_second * seconds; ++i) {
        const std::int64_t now_ms = std::int64_t{i} * 1000 / per_second;
        EXPECT_FALSE(selection.broadcast_ended(QString("bx%1").arg(i), now_ms));
        if (i % (5 * per_second) == 0) selection.set_channels(channels("AB"), now_ms);
    }
    EXPECT_EQ(selection.ends_kept(), Selection::most_ends_kept);
    EXPECT_FALSE(selection.find_channel("b")->is_live());
    EXPECT_FALSE(selection.broadcast_started("b", "bb", "", seconds * 1000));
    EXPECT_EQ(selection.resume_list(), QStringList{"ba"});
}

// What goes is what was heard longest ago: an end heard again, or named by a list that is late, stays.
TEST(Selection, AnEndHeardAgainOutlastsAFloodOfOthers) {
    Selection selection;
    selection.set_channels(channels("abc"), 0);
    selection.broadcast_ended("bb", 0);
    selection.broadcast_ended("bc", 0);
    // With "bb" and "bc" this fills the store exactly to its bound. Hearing "bb" again and the
    // late list naming "bc" make both of them recent, so the two ends added afterwards push out
    // bx2 and bx3 instead. All times are 0, so only the order of hearing can decide.
    for (int i = 2; i < Selection::most_ends_kept; ++i) selection.broadcast_ended(QString("bx%1").arg(i), 0);
    EXPECT_FALSE(selection.broadcast_ended("bb", 0)) << "heard again";
    selection.set_channels(channels("abC"), 0);
    selection.broadcast_ended("bx-last", 0);
    selection.broadcast_ended("bx-after", 0);
    EXPECT_EQ(selection.ends_kept(), Selection::most_ends_kept);
    selection.set_channels(channels("aBC"), 0);
    EXPECT_EQ(view(selection), "");
}

// Each start considered is kept, within a bound; a Broadcast that the list still names live is never the one
// that goes, so one that the member took out of view stays out.
TEST(Selection, AFloodOfStartsKeepsOnlyTheLatestAndThoseStillListed) {
    Selection selection;
    selection.auto_add = false;
    selection.set_channels(channels("Ab"), 0);
    EXPECT_TRUE(selection.accept_offer() && selection.remove("ba"));
    // Twice the bound is sent, so half of these starts must be dropped. "ba" is older than all of
    // them but still listed as live; if it were forgotten, the next list would offer it again and
    // the view would read "?a".
    for (int i = 0; i < 2 * Selection::most_starts_kept; ++i)
        selection.broadcast_started("b", QString("bx%1").arg(i), "", i);
    EXPECT_EQ(selection.starts_kept(), Selection::most_starts_kept);
    selection.set_channels(channels("Ab"), 0);
    EXPECT_EQ(view(selection), "");
}

TEST(WatchChannel, IsLiveOnlyWithAWellFormedBroadcast) {
    const auto read = [](const QByteArray& rest) {
        // The fixed part leaves the JSON object open after the id, and each case supplies the
        // remaining members.
        return read_channel(QJsonDocument::fromJson(R"({"id":"CHNaaaaaaaaaaaaaaa",)" + rest + "}").object());
    };
    EXPECT_TRUE(read(R"("name":"A","state":"live","live_broadcast":{"id":"BRDaaaaaaaaaaaaaaa"})")->is_live());
    // A live state without a Broadcast falls back to ready, while a malformed Broadcast id or an
    // empty name gives no Channel at all.
    EXPECT_EQ(read(R"("name":"A","state":"live","live_broadcast":null)")->state, Channel::State::ready);
    EXPECT_FALSE(read(R"("name":"A","state":"live","live_broadcast":{"id":"BRD"})"));
    EXPECT_FALSE(read(R"("name":"","state":"ready")"));
}

// A tile's function gives its height for a width. Both single tiles end up 558 px high: 1116 / 2
// for the plain one, and 1017 / 2 + 50 for the noted one, which must be narrower to fit. The
// centring leaves 71 px above and below.
TEST(WatchGrid, SizesAndCentresOneToFourTiles) {
    const GridTile plain{false, [](int width) { return width / 2; }};
    const GridTile noted{true, [](int width) { return width / 2 + 50; }};
    using testing::ElementsAre;
    EXPECT_THAT(lay_out_grid({1200, 700}, {plain}), ElementsAre(QRect(42, 71, 1116, 558)));
    EXPECT_THAT(lay_out_grid({1200, 700}, {noted}), ElementsAre(QRect(91, 71, 1017, 558)));
    // In an area this small the tiles stay 160 px wide and run past its edges: the second starts
    // at 12 + 160 + 12 = 184 and ends at 344.
    EXPECT_THAT(lay_out_grid({300, 50}, {plain, plain}),
                ElementsAre(QRect(12, 12, 160, 80), QRect(184, 12, 160, 80)));
    // A row takes the height of its tallest tile, so the plain first tile also gets 441 / 2 + 50 =
    // 270 px. The second row starts at 99 + 270 + 12 = 381 with its own 220 px, and its single
    // tile keeps to the left column.
    EXPECT_THAT(lay_out_grid({1200, 700}, {plain, noted, plain}),
                ElementsAre(QRect(82, 99, 441, 270), QRect(676, 99, 441, 270), QRect(82, 381, 441, 220)));
    EXPECT_TRUE(lay_out_grid({1200, 700}, {}).empty());
}

}  // namespace
}  // namespace halvorune::desktop::watch
