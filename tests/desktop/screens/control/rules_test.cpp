#include <gmock/gmock.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "desktop/screens/control/run_sheet/run_sheets.h"
#include "desktop/screens/control/texts.h"
#include "desktop/screens/control/tile/tile_overlays.h"
#include "desktop/screens/control/tile/tile_view.h"
#include "desktop/screens/control/viewers/viewer_rows.h"
#include "tests/support/qt.h"

namespace halvorune::desktop::control {
namespace {

using namespace std::chrono_literals;
using media::ViewerState;
using testing::ElementsAre;

QJsonObject json(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

PresenceSnapshot snapshot_of(const QByteArray& data, const QString& at = "2026-03-01T12:00:00.000Z") {
    return read_presence_snapshot({{"type", "presence.snapshot"}, {"at", at}, {"data", json(data)}}).value();
}

QStringList ids_of(const std::vector<ViewerRow>& rows) {
    QStringList ids;
    for (const ViewerRow& row : rows) ids.append(row.membership_id);
    return ids;
}

const ChannelInfo live{.id = "a", .name = "Main", .state = "live", .broadcast_id = "b1"};
const ChannelInfo ready{
    .id = "b", .name = "Drone", .state = "ready", .up_next_title = "Heat 1 · Final · Cam 2"};

TEST(ControlRecords, AChannelKeepsOnlyWhatItsStateAllows) {
    const auto without_broadcast = read_channel_info(json(R"({"id": "a", "name": "A", "state": "live",
        "uplink_session": {"id": "u"}, "up_next_title": "Next", "note": {"text": "Soon"}})"));
    EXPECT_EQ(without_broadcast.value().state, "offline");
    EXPECT_EQ(without_broadcast->uplink_session_id + title_of(*without_broadcast), "");
    EXPECT_EQ(without_broadcast->note, "Soon");
    EXPECT_TRUE(
        read_channel_info(json(R"({"id": "a", "name": "A", "state": "ready"})")).value().is_offline());
    EXPECT_FALSE(read_channel_info(json(R"({"id": "a", "name": 7, "state": "offline"})")));

    EXPECT_EQ(read_run_sheet(json(R"({"titles": []})")), QStringList());
    EXPECT_FALSE(read_run_sheet(json(R"({"titles": ["One", 2]})")));
    EXPECT_FALSE(read_run_sheet(json("{}")));
}

TEST(ControlRecords, ASnapshotSurvivesGapsAndAbsurdNumbers) {
    const PresenceSnapshot snapshot = snapshot_of(R"({"interval_ms": 1e30, "viewers_total": 0,
        "channels": [{"viewers": 5}, {"channel_id": "a", "viewers": 1e300, "latency_p50_ms": 1e300}],
        "viewers": [{}, {"membership_id": "m", "channel_ids": ["a", "b"], "latency_ms": 40,
                         "latency_history_ms": [1, null, "x", 4]}]})");
    EXPECT_EQ(snapshot.interval_ms, 60'000);
    EXPECT_EQ(snapshot.viewers_total, 1);
    ASSERT_EQ(snapshot.channels.size(), 1u);
    EXPECT_EQ(snapshot.channels[0].viewers, std::numeric_limits<int>::max());
    EXPECT_EQ(latency_text(snapshot.channels[0].latency_p50_ms), "1000000000000 ms");
    EXPECT_EQ(snapshot.viewers.at(0).channels.at(1).latency_ms, 40);
    EXPECT_THAT(snapshot.viewers[0].latency_history_ms, ElementsAre(1, std::nullopt, std::nullopt, 4));
    EXPECT_FALSE(read_presence_snapshot(json(R"({"type": "presence.snapshot", "at": "noon", "data": {}})")));
}

TEST(ControlRecords, AnOlderSnapshotCountsOnlyOnceTheNewerIsStale) {
    const LatestPresence::Time start;
    const PresenceSnapshot older = snapshot_of("{}", "2026-03-01T11:59:59.999Z");
    LatestPresence latest;
    EXPECT_TRUE(latest.accept(snapshot_of("{}"), start));
    EXPECT_TRUE(latest.accept(snapshot_of("{}"), start));
    EXPECT_FALSE(latest.accept(older, start + 6000ms));
    EXPECT_FALSE(latest.fresh(start + 6001ms));
    EXPECT_TRUE(latest.accept(older, start + 6001ms));
}

TEST(ControlTileRules, TheViewFollowsTheChannelAndItsStream) {
    const auto words = [](const ChannelInfo& channel, std::optional<media::ViewerStatus> status) {
        std::optional<StreamReading> reading;
        if (status) reading = {*status, {.latency_ms = 12.5}};
        const View view = make_view(channel, reading, 3600s, false);
        return (QStringList{view.pill_text(), view.pill_detail()} + view.notices()).join('|');
    };
    using Status = media::ViewerStatus;
    EXPECT_EQ(words(live, Status{ViewerState::live}), "LIVE|1:00:00 · 13 ms");
    EXPECT_EQ(words(live, std::nullopt), "LIVE|1:00:00|Connecting…");
    EXPECT_EQ(words(live, Status{ViewerState::ended}), "LIVE|1:00:00|Connecting…");
    EXPECT_EQ(words(live, Status{ViewerState::elsewhere}), "||Watching elsewhere");
    EXPECT_EQ(words(live, Status{ViewerState::reconnecting, media::ViewerSide::viewer, 1234}),
              "RECONNECTING||Reconnecting…|Your internet connection dropped.|"
              "This picture is not live · last live frame 1.2 s ago");
    EXPECT_EQ(words(ready, Status{ViewerState::elsewhere}),
              "READY||Preview only · not visible to Viewers|Viewers see “Up next: Heat 1 · Final”");
}

TEST(ControlTileRules, AWeakUplinkIsFlaggedWhileOnAirWhereThereIsRoom) {
    const auto images = [](ViewState state, int width = 1400) {
        return overlay_images({.state = state, .elapsed = "1:12:00", .latency_ms = 180, .uplink_weak = true},
                              {width, 500}, 2);
    };
    const kit::Overlays narrow = images(ViewState::live, 900);
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_LE(narrow[1].x + narrow[1].width, 900);
    EXPECT_GT(narrow[1].y, narrow[0].y + narrow[0].height);

    const kit::Overlays on_air = images(ViewState::live);
    ASSERT_EQ(on_air.size(), 2u);
    EXPECT_EQ(on_air[1].x, 24 + on_air[0].width + 20);
    EXPECT_EQ(images(ViewState::elsewhere).size(), 1u);
    EXPECT_TRUE(images(ViewState::offline).empty());
}

// A long up-next title once ran the ready tile's notice past both sides of the picture, cut without "…".
TEST(ControlTileRules, AReadyTilesNoticeStaysWithinThePicture) {
    const QString title = "Evening survey of the northern breakwater and the harbour's pilot station";
    for (const int width : {700, 1400, 3000}) {
        const kit::Overlays images =
            overlay_images({.state = ViewState::ready, .up_next = title}, {width, 400}, 2);
        ASSERT_FALSE(images.empty());
        const media::OverlayBitmap& notice = images.back();
        EXPECT_EQ(notice.anchor, media::OverlayBitmap::Anchor::centre);
        EXPECT_LE(notice.width, width - 2 * 2 * 12) << width;
    }
}

TEST(ControlTileRules, TheLiveClockIgnoresAJumpOfTheWallClock) {
    const QDateTime noon = QDateTime::fromString("2026-03-01T12:00:00Z", Qt::ISODate);
    const SteadyTime start;
    ChannelInfo channel = live;
    channel.started_at = "2026-03-01T11:58:00.000Z";
    LiveClock clock;
    EXPECT_EQ(clock.on_air(channel, noon, start), 120s);
    EXPECT_EQ(clock.on_air(channel, noon.addDays(1), start + 5s), 125s);
    channel.broadcast_id = "b2";
    EXPECT_EQ(clock.on_air(channel, noon.addDays(-1), start + 6s), 0s);
}

TEST(ControlTileRules, RejoinsSlowDownUntilTheStreamPlays) {
    RejoinRule rule;
    SteadyTime now;
    const auto seconds_to_rejoin = [&] {
        int seconds = 0;
        for (; !rule.is_due(ViewerState::ended, now) && seconds < 99; ++seconds) now += 1s;
        rule.is_due(ViewerState::connecting, now);
        return seconds;
    };
    for (const int expected : {1, 2, 4, 8, 10, 10}) EXPECT_EQ(seconds_to_rejoin(), expected);
    rule.is_due(ViewerState::live, now);
    EXPECT_EQ(seconds_to_rejoin(), 1);
}

class ControlViewerRows : public testing::Test {
protected:
    std::vector<ViewerRow> rows() const { return build_rows(snapshot, directory, view, 1500ms); }

    PresenceSnapshot snapshot = snapshot_of(R"({"viewers_total": 250, "viewers": [
        {"membership_id": "silent", "watermark_code": "11112222", "channel_ids": ["b"]},
        {"membership_id": "gone", "channel_ids": ["a"], "latency_ms": 999},
        {"membership_id": "one", "channel_ids": ["a"], "latency_ms": 120},
        {"membership_id": "many", "latency_ms": 240, "channels": [
            {"channel_id": "a", "latency_ms": 90, "connected_at": "2026-03-01T11:59:50.400Z"},
            {"channel_id": "b", "latency_ms": 300, "connected_at": "2026-03-01T11:00:00.000Z"},
            {"channel_id": "unlisted"}]}]})");
    Directory directory{{"gone", {"gone@example.test", false}}, {"one", {"Ann@example.test"}}};
    ListView view{.channels = {live, ready}};
};

TEST_F(ControlViewerRows, AllChannelsAreSortedAndSearched) {
    EXPECT_THAT(ids_of(rows()), ElementsAre("many", "one", "silent"));
    EXPECT_EQ(rows()[0].watching, "Main, Drone, —");
    EXPECT_EQ(rows()[0].connected_seconds, 3601);
    EXPECT_EQ(shown_text(snapshot, view, 180), "180 of 250 shown.");
    view.descending = false;
    EXPECT_THAT(ids_of(rows()), ElementsAre("one", "many", "silent"));

    view.search = "aNN";
    EXPECT_THAT(ids_of(rows()), ElementsAre("one"));
    view.search = "122";
    EXPECT_THAT(ids_of(rows()), ElementsAre("silent"));
    EXPECT_EQ(shown_text(snapshot, view, 180), "180 shown.");
    EXPECT_EQ(shown_text(snapshot, view, 201), "200 of 201 shown.");
}

TEST_F(ControlViewerRows, OneChannelUsesItsOwnFigures) {
    view.channel_filter = "a";
    ASSERT_THAT(ids_of(rows()), ElementsAre("one", "many"));
    EXPECT_EQ(rows()[0].watching, "—");
    EXPECT_EQ(rows()[1].watching, "+ Drone, —");
    EXPECT_EQ(rows()[1].connected_seconds, 11);
    EXPECT_EQ(nobody_text(view), "Nobody is watching Main right now.") << "not \"Nobody matches\" unasked";
    view.search = "zz";
    EXPECT_EQ(nobody_text(view), "Nobody matches.");
    view.search.clear();
    view.channel_filter = "b";
    EXPECT_EQ(nobody_text(view), "Nobody can watch Drone until it goes live.");
}

// Addresses run against the ids, and every third Viewer has none.
TEST_F(ControlViewerRows, ACircularOrderLosesNobodyAndKeepsLatenciesInOrder) {
    snapshot.viewers.clear();
    for (int i = 0; i < 300; ++i) {
        const QString id = QString::number(1000 + i);
        snapshot.viewers.push_back({.membership_id = id, .latency_ms = i % 2});
        if (i % 3 != 0) directory[id] = {QString::number(9000 - i)};
    }
    const std::vector<ViewerRow> sorted = rows();
    QStringList ids = ids_of(sorted);
    EXPECT_EQ(ids.removeDuplicates(), 0);
    EXPECT_EQ(ids.size(), 300);
    EXPECT_TRUE(std::ranges::is_sorted(sorted, std::greater(), &ViewerRow::latency_ms));
}

}  // namespace
}  // namespace halvorune::desktop::control
