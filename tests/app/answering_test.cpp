// How soon the window answers while the service sends what no service should. Nothing else runs beside
// these tests, since a busy machine would hold the window as well.
#include <gmock/gmock.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <functional>

#include "stage/stage.h"
#include "tests/support/program.h"
#include "tests/support/qt.h"

namespace halvorune {
namespace {

using test::Program;

// Under a sanitizer every call costs several times what it does in the program that users run, so the
// window's pace there tells nothing; its memory and what it shows still count.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool pace_counts = false;
#else
constexpr bool pace_counts = true;
#endif

void start_offscreen(Program& program, const QJsonObject& config) {
    program.environment.insert("QT_QPA_PLATFORM", "offscreen");
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer holds freed memory back to catch its later use, up to 256 MiB by default, which
    // a flood fills and which would count as the program's own. Held back to a little, the program's
    // resident memory means what it means in the builds that users run.
    const QString options = program.environment.value("ASAN_OPTIONS");
    program.environment.insert("ASAN_OPTIONS",
                               options + (options.isEmpty() ? "" : ":") + "quarantine_size_mb=8");
#endif
    program.set_config(config);
    program.start();
}

// Resident memory in MiB, or 0 once the process is gone.
long resident_mib(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong() / 1024;
    }
    return 0;
}

struct Answering {
    int writes = 0;
    qint64 longest_ms = 0;
    long most_mib = 0;
};

// Watches the status file, which the window's thread rewrites every second, for five seconds.
Answering watch_answering(Program& program) {
    const QString status_path = program.path("status.json");
    QDateTime last_write = QFileInfo(status_path).lastModified();
    Answering answering;
    QElapsedTimer watched;
    watched.start();
    (void)test::run_until(
        [&] {
            const QDateTime written = QFileInfo(status_path).lastModified();
            if (written != last_write) {
                answering.longest_ms = std::max(answering.longest_ms, last_write.msecsTo(written));
                last_write = written;
                ++answering.writes;
            }
            answering.most_mib = std::max(answering.most_mib, resident_mib(program.process().processId()));
            return watched.elapsed() > 5'000;
        },
        std::chrono::seconds(30));
    if (pace_counts) {
        EXPECT_GE(answering.writes, 3);
        EXPECT_LE(answering.longest_ms, 2'000);
    }
    std::printf("%d writes, at most %lld ms apart, at most %ld MiB\n", answering.writes, answering.longest_ms,
                answering.most_mib);
    return answering;
}

TEST(NormalRun, TwentyThousandChannelsOnAnEndlessListLeaveTheControlRoomAnswering) {
    stage::Stage stage;
    QJsonArray crowd;
    for (int i = 0; i < 20'000; ++i) {
        crowd.append(QJsonObject{{"id", QString("CHN%1").arg(i, 15, 10, QChar('0'))},
                                 {"name", QString("Camera %1").arg(i)},
                                 {"state", "offline"}});
    }
    const QByteArray page = QJsonDocument(QJsonObject{{"items", crowd}, {"next_cursor", "again"}}).toJson();
    stage.fail_next("list_channels", {.status = 200, .raw_body = page}, 1'000);
    Program program;
    start_offscreen(program, stage.launch_config(stage::seeded::member));
    ASSERT_TRUE(test::run_until([&] { return program.status()["control"].toObject()["loaded"] == true; }))
        << program.log().toStdString();

    const Answering answering = watch_answering(program);
    EXPECT_LT(answering.most_mib, 1'024);
    EXPECT_EQ(program.status()["control"].toObject()["channels"], 200);
}

TEST(NormalRun, ABurstOfAccessEventsMakesAFewReadsAndLeavesTheWindowAnswering) {
    stage::Stage stage;
    Program program;
    start_offscreen(program, stage.launch_config(stage::seeded::member));
    const QString topic = "/user/" + stage.user_id(stage::seeded::member);
    ASSERT_TRUE(test::run_until([&] {
        return program.status()["push_connected"] == true && stage.subscribers(topic) == 1;
    })) << program.log().toStdString();

    const int reads_before = stage.count("get_me");
    for (int i = 0; i < 20'000; ++i) {
        stage.publish(topic, "access.revoked", {{"organisation_id", stage.organisation_id()}});
    }
    const Answering answering = watch_answering(program);
    EXPECT_LT(answering.most_mib, 512);
    EXPECT_LE(stage.count("get_me") - reads_before, 6);
    EXPECT_EQ(program.status()["screen"], "control");
}

// More Viewers than a list may hold: the directory fails, and presence comes every two seconds.
TEST(NormalRun, AViewerDirectoryThatFailsIsNotReadAgainByPresence) {
    stage::Stage stage;
    stage.settings().page_size = 1;
    for (int i = 0; i < 60; ++i) stage.add_account({.email = QString("v%1@example.test").arg(i)});
    Program program;
    start_offscreen(program, stage.launch_config(stage::seeded::member));
    ASSERT_TRUE(test::run_until([&] { return program.status()["control"].toObject()["loaded"] == true; }))
        << program.log().toStdString();
    ASSERT_TRUE(test::run_until([&] { return stage.count("list_viewers") > 0; }));

    const Answering answering = watch_answering(program);
    EXPECT_LT(answering.most_mib, 1'024);
    EXPECT_LE(stage.count("list_viewers"), 51);  // One read of as many pages as a list may have.
}

// A Viewer on the watch screen while `publish` sends what the test gives it, once each period.
struct WatchingViewer {
    WatchingViewer(stage::Stage& stage, std::chrono::milliseconds period) : stage(stage) {
        start_offscreen(program, stage.launch_config(stage::seeded::viewer));
        EXPECT_TRUE(test::run_until([&] {
            return stage.subscribers(stage.live_topic()) == 1 && stage.count("list_channels") > 0;
        })) << program.log().toStdString();
        publisher.callOnTimeout([this] { publish(); });
        publisher.start(period);
    }

    stage::Stage& stage;
    Program program;
    std::function<void()> publish = [] {};
    QTimer publisher;
};

TEST(NormalRun, AFloodOfLiveEventsLeavesTheWatchScreenAnswering) {
    stage::Stage stage;
    stage.go_live(stage.channel_id(), "Title");
    WatchingViewer viewer(stage, std::chrono::milliseconds(100));
    int sent = 0;
    viewer.publish = [&] {  // 2,000 of each a second.
        for (int i = 0; i < 200; ++i, ++sent) {
            stage.publish(stage.live_topic(), "broadcast.ended",
                          {{"broadcast_id", QString("BRD%1").arg(sent, 15, 10, QChar('0'))}});
            stage.publish(stage.live_topic(), "note.set",
                          {{"channel_id", stage.channel_id()}, {"text", QString("Note %1").arg(sent)}});
        }
    };
    const Answering answering = watch_answering(viewer.program);
    EXPECT_LT(answering.most_mib, 400);
}

TEST(NormalRun, AViewerReadsItsListEverySecondThroughAStreamOfEvents) {
    stage::Stage stage;
    WatchingViewer viewer(stage, std::chrono::milliseconds(10));
    const int reads_before = stage.count("list_channels");
    viewer.publish = [&] {  // 100 a second, anywhere in the organisation.
        stage.publish(stage.live_topic(), "channel.state_changed",
                      {{"channel_id", stage.channel_id("Drone 2")}});
    };
    watch_answering(viewer.program);
    EXPECT_GE(stage.count("list_channels") - reads_before, 3);
}

}  // namespace
}  // namespace halvorune
