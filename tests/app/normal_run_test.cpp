#include <gmock/gmock.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <sstream>

#include "app/self_test.h"
#include "stage/stage.h"
#include "tests/support/program.h"
#include "tests/support/qt.h"
#include "tests/support/x_server.h"

namespace halvorune {
namespace {

using test::Program;
using testing::HasSubstr;

TEST(SelfTest, PassesOnAnXServerAndOffscreen) {
    const test::XServer server;
    for (const char* platform : {"xcb", "offscreen"}) {
        Program program(QString::fromStdString(server.display()));
        program.environment.insert("QT_QPA_PLATFORM", platform);
        program.start({"--self-test"});
        const auto outcome = program.wait();

        EXPECT_EQ(outcome.exit_code, 0) << platform << outcome.out.toStdString() << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.startsWith("self-test: ok     the shell opens, on sign-in\n"));
        EXPECT_EQ(outcome.out.count("self-test: ok     "), 8);
        EXPECT_TRUE(outcome.out.endsWith("self-test: passed\n"));
    }
}

TEST(SelfTest, FailsWhenTheFramesDoNotComeInTime) {
    std::ostringstream out;
    EXPECT_EQ(desktop::run_self_test(out, {.frames = 1'000'000, .deadline = std::chrono::milliseconds(50)},
                                     nullptr),
              1);
    EXPECT_THAT(out.str(), HasSubstr(" of 1000000 frames presented within 50 ms\n"));
    EXPECT_THAT(
        out.str(),
        testing::EndsWith("self-test: FAILED 0 frames presented while the UI thread was blocked for 200 ms\n"
                          "self-test: ok     the presenter thread stopped\nself-test: FAILED\n"));
}

TEST(NormalRun, SignsInAsConfiguredAndSaysSoInTheStatusFile) {
    stage::Stage stage;
    Program program;
    program.environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.set_config(stage.launch_config(stage::seeded::viewer));
    program.start();

    ASSERT_TRUE(test::run_until([&] { return program.status()["push_connected"] == true; }))
        << program.log().toStdString();
    const QJsonObject status = program.status();
    EXPECT_EQ(status["signed_in_as"], stage::seeded::viewer);
    EXPECT_EQ(status["organisation_id"], stage.organisation_id());
    EXPECT_EQ(status["screen"], "watch");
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
    program.environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.set_config(stage.launch_config(stage::seeded::member));
    program.start();
    ASSERT_TRUE(test::run_until([&] { return program.status()["control"].toObject()["loaded"] == true; }))
        << program.log().toStdString();

    // The file is rewritten every second, by the window's thread.
    const QString status_path = program.path("status.json");
    QDateTime last_write = QFileInfo(status_path).lastModified();
    qint64 longest_ms = 0;
    int writes = 0;
    long most_mib = 0;
    QElapsedTimer watched;
    watched.start();
    (void)test::run_until(
        [&] {
            const QDateTime written = QFileInfo(status_path).lastModified();
            if (written != last_write) {
                longest_ms = std::max(longest_ms, last_write.msecsTo(written));
                last_write = written;
                ++writes;
            }
            most_mib = std::max(most_mib, resident_mib(program.process().processId()));
            return watched.elapsed() > 5'000;
        },
        std::chrono::seconds(30));
    EXPECT_GE(writes, 3);
    EXPECT_LE(longest_ms, 2'000);
    EXPECT_LT(most_mib, 1'024);
    EXPECT_EQ(program.status()["control"].toObject()["channels"], 200);
    std::printf("%d writes, at most %lld ms apart, at most %ld MiB\n", writes, longest_ms, most_mib);
}

}  // namespace
}  // namespace halvorune
