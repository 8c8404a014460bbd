/*
 * Checks the rules behind the stream screen without a window: which source is chosen, whether the
 * preview has video, what keeps a stream from starting, how a sender's state is worded and which
 * Channel records are accepted. Each rule is fed plain values, with times passed in, so nothing
 * here waits or needs a device. Steps within a test build on one another, as the choice, the meter
 * and the start facts carry their state along.
 */
#include <gmock/gmock.h>

#include <QJsonDocument>

#include <cmath>

#include "desktop/screens/stream/records.h"
#include "desktop/screens/stream/setup/preview_meter.h"
#include "desktop/screens/stream/setup/start_rules.h"
#include "desktop/screens/stream/status/sender_report.h"
#include "desktop/screens/stream/status/status_texts.h"
#include "tests/support/qt.h"

namespace halvorune::desktop::stream {
namespace {

using namespace std::chrono_literals;
using media::SenderState;

const media::ListedDevice front{.name = "Front", .uri = "mf:front"};
const media::ListedDevice rear{.name = "Rear", .uri = "mf:rear"};

QString names(const SourceChoice& choice) {
    QStringList all;
    for (const Source& entry : choice.entries()) all.append(entry.name);
    return all.join(", ");
}

QString metrics_text(const SenderReport& report) {
    QStringList all;
    // A metric without a unit would end in a space, which trimmed removes.
    for (const auto& [caption, value, unit] : status_metrics(report))
        all.append((caption + ' ' + value + ' ' + unit).trimmed());
    return all.join(", ");
}

TEST(SourceChoice, ASavedDeviceKeepsItsPlaceUntilAnotherIsChosen) {
    SourceChoice choice({.uri = "mf:front", .name = "Old name"}, {});
    // Until the first list of devices arrives, a saved device is neither present nor disconnected.
    EXPECT_EQ(choice.chosen(), (Source{"mf:front", "Old name", Presence::unknown}));

    choice.set_devices({front, rear});
    // The name the system lists replaces the saved one.
    EXPECT_EQ(choice.chosen(), (Source{"mf:front", "Front"}));

    choice.set_devices({rear});
    // An unplugged device stays chosen, under the name it was last listed with, so that the choice
    // doesn't jump to another camera.
    EXPECT_EQ(choice.chosen(), (Source{"mf:front", "Front", Presence::disconnected}));
    EXPECT_EQ(names(choice), "Rear, Front, Test pattern");

    // Only being chosen kept the missing device among the entries, so it goes as soon as another
    // is picked.
    choice.choose("mf:rear");
    EXPECT_EQ(names(choice), "Rear, Test pattern");
}

TEST(SourceChoice, WithoutAUsableSavedSourceThePatternIsChosenAndStays) {
    // With no autopilot source given, files and sized patterns are not on offer, so a saved one
    // can't be restored. A camera that turns up afterwards must not replace the pattern either.
    for (const char* saved : {"", "file:/gone.mp4", "pattern:64x36"}) {
        SourceChoice choice({.uri = saved, .name = "Saved"}, {});
        choice.set_devices({front});
        EXPECT_EQ(choice.chosen(), (Source{"pattern:", "Test pattern"})) << saved;
    }
}

TEST(SourceChoice, TheAutopilotsSourceIsOfferedOnce) {
    // A source already on offer adds no entry: "pattern:" is the test pattern and "mf:front" the
    // listed device. "pattern:64x36" is a different URI and gets an entry of its own, while an
    // unlisted device goes last and, having no name, shows its URI.
    for (const auto& [uri, offered] : {std::pair{"file:/a.mp4", "Front, Test footage, Test pattern"},
                                       {"pattern:64x36", "Front, Test pattern, Test pattern"},
                                       {"pattern:", "Front, Test pattern"},
                                       {"mf:front", "Front, Test pattern"},
                                       {"mf:other", "Front, Test pattern, mf:other"}}) {
        SourceChoice choice({.uri = uri}, uri);
        choice.set_devices({front});
        EXPECT_EQ(names(choice), offered);
        EXPECT_EQ(choice.chosen().uri, uri);
    }
}

TEST(PreviewMeter, CountsOnlyTheNewSourcesFramesAndNoticesAStall) {
    const PreviewMeter::Time start;
    // The frame count runs on from the source before, so 1000 is the starting point: a count of
    // 1000 means no frame of the new source yet.
    PreviewMeter meter(1000);
    meter.measure(start + 250ms, 1000, 0, 0);
    EXPECT_FALSE(meter.has_video(start + 250ms));

    // The height is known before the rate. A rate of 0 is left out of the text rather than shown
    // as "1080p0".
    meter.measure(start + 500ms, 1015, 1080, 0);
    EXPECT_EQ(video_format_text(meter.height(), meter.fps()), "1080p");
    meter.measure(start + 1001ms, 1030, 1080, 29.97);
    EXPECT_EQ(video_format_text(meter.height(), meter.fps()), "1080p30");

    // The count last rose at 1001 ms. Measuring 1030 again doesn't renew it, so video lasts 2000
    // ms from there: still at 3001, gone at 3002.
    meter.measure(start + 3000ms, 1030, 1080, 29.97);
    EXPECT_TRUE(meter.has_video(start + 3001ms));
    EXPECT_FALSE(meter.has_video(start + 3002ms));
}

TEST(StartObstacle, NamesTheFirstThingInTheWay) {
    // Every obstacle is present at the start, and each step removes just the one being named,
    // which proves their order. The %1 and %2 have to come out as they are, not be taken for
    // places to fill in.
    StartFacts facts{.sender_stopping = true, .preview_error = "it is %1 busy"};
    const auto expect = [&facts](const char* text) { EXPECT_EQ(start_obstacle(facts), text); };
    expect("Streaming isn’t available in this build of Halvorune");
    facts.has_sender = true;
    expect("Waiting for the capture device…");
    facts.sender_stopping = false;
    expect("Reading the Channels…");
    facts.channels_loaded = true;
    expect("Every Channel is in use");
    facts.any_channel_free = true;
    expect("Pick a Channel first");
    facts.channel_selected = true;
    facts.source = {"mf:front", "Front %2", Presence::unknown};
    expect("Looking for capture devices…");
    facts.source.presence = Presence::disconnected;
    expect("Front %2 is disconnected");
    facts.source.presence = Presence::present;
    expect("Can't use Front %2: it is %1 busy");
    facts.preview_error.clear();
    expect("Waiting for video from the capture device…");
    facts.has_video = true;
    expect("Registering this computer…");
    facts.device_registered = true;
    expect("");
}

TEST(SenderReport, EachStateHasItsOwnWordsAndMetrics) {
    // The word after the state, such as "expired", selects both the text and the metrics. Where
    // the relay is lost, the uplink shows a dash although the stats hold a figure.
    const struct {
        media::SenderStatus status;
        const char* card;
        const char* metrics;
    } cases[] = {
        {{SenderState::connecting, "ticket: network"},
         "CONNECTING · Can’t reach Halvorune — retrying",
         "Video source 30 fps, Uplink 4.5 Mbit/s, Latency to relay 3.1 ms"},
        {{SenderState::live},
         "LIVE · 01:05 · 1 Viewer",
         "Viewers 1, Uplink 4.5 Mbit/s, Video bitrate —, Latency to relay 3.1 ms, Glass to glass 13 ms p50 · "
         "— max"},
        {{SenderState::problem, "uplink_weak"},
         "PROBLEM · 5G uplink weak — quality reduced",
         "Uplink 4.5 Mbit/s, Video bitrate —, Latency to relay 3.1 ms, Viewers 1"},
        {{SenderState::problem, "source: unplugged"},
         "PROBLEM · No video from capture device",
         "Video source No signal, Uplink 4.5 Mbit/s, Live for 01:05"},
        {{SenderState::problem, "expired"},
         "PROBLEM · Lost connection to relay — retrying",
         "Uplink —, Relay Reconnecting, Live for 01:05"},
        {{SenderState::problem, "bad_ticket"},
         "PROBLEM · The relay refused the stream",
         "Uplink —, Relay Reconnecting, Live for 01:05"},
    };
    // The same figures serve all the states and show the rounding: 29.97 becomes 30 fps, 4,500,000
    // bit/s 4.5 Mbit/s, 3.14 ms 3.1 and 12.5 ms 13. A value that is not a number shows as a dash.
    const media::SenderStats stats{.capture_fps = 29.97,
                                   .uplink_bps = 4'500'000,
                                   .latency_to_relay_ms = 3.14,
                                   .viewers = 1,
                                   .g2g_p50_ms = 12.5,
                                   .g2g_max_ms = std::nan("")};
    for (const auto& [status, card, metrics] : cases) {
        const SenderReport report{.status = status, .stats = stats, .live_for = "01:05"};
        EXPECT_EQ(card_state_text(report), card);
        EXPECT_EQ(metrics_text(report), metrics);
    }
}

TEST(Records, AChannelNeedsANameAndIdsOfTheRightKinds) {
    // The Channel's own id is right in each case, so the members passed in alone decide the
    // result.
    const auto reads = [](const QByteArray& members) {
        return read_channel(
                   QJsonDocument::fromJson(R"({"id": "CHNaaaaaaaaaaaaaaa", )" + members + "}").object())
            .has_value();
    };
    // An empty object or null stands for having no broadcast or session, and doesn't spoil the
    // Channel.
    EXPECT_TRUE(reads(R"("name": "Main", "live_broadcast": {}, "uplink_session": null)"));
    EXPECT_TRUE(reads(R"("name": "Main", "uplink_session": {"id": "UPLaaaaaaaaaaaaaaa"})"));
    EXPECT_FALSE(reads(R"("name": "")"));
    // The prefix tells the kind: an UPL id is well formed but can't name a broadcast.
    EXPECT_FALSE(reads(R"("name": "Main", "live_broadcast": {"id": "UPLaaaaaaaaaaaaaaa"})"));
    EXPECT_FALSE(reads(R"("name": "Main", "uplink_session": {"id": 7})"));
}

}  // namespace
}  // namespace halvorune::desktop::stream
