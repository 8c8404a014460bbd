#include <gmock/gmock.h>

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

void start_offscreen(Program& program, const QJsonObject& config) {
    program.environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.set_config(config);
    program.start();
}

TEST(NormalRun, SignsInAsConfiguredAndSaysSoInTheStatusFile) {
    stage::Stage stage;
    Program program;
    start_offscreen(program, stage.launch_config(stage::seeded::viewer));

    ASSERT_TRUE(test::run_until([&] { return program.status()["push_connected"] == true; }))
        << program.log().toStdString();
    const QJsonObject status = program.status();
    EXPECT_EQ(status["signed_in_as"], stage::seeded::viewer);
    EXPECT_EQ(status["organisation_id"], stage.organisation_id());
    EXPECT_EQ(status["screen"], "watch");
}

}  // namespace
}  // namespace halvorune
