#include <gmock/gmock.h>

#include "stage/stage.h"
#include "tests/support/program.h"
#include "tests/support/qt.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window.h"

namespace halvorune {
namespace {

TEST(Streaming, ABroadcastOutlastsAKillAndAClosedWindow) {
    stage::Stage stage;
    const test::XServer server;
    test::Program program(QString::fromStdString(server.display()));
    QJsonObject config = stage.launch_config(stage::seeded::member);
    const QJsonObject stream{
        {"channel", "Main"}, {"source", "pattern:320x180@25"}, {"go_live_title", "Final"}};
    config["autopilot"] = QJsonObject{{"stream", stream}};
    program.set_config(config);

    const auto sender = [&] { return program.status().value("sender"); };
    const auto is_live = [&] { return sender()["state"] == "live" && sender()["broadcast_id"].isString(); };
    program.start();
    ASSERT_TRUE(test::run_until(is_live)) << program.log().toStdString();
    const QJsonValue broadcast = sender()["broadcast_id"];
    program.process().kill();
    program.wait();

    program.start();
    ASSERT_TRUE(test::run_until(is_live)) << program.log().toStdString();
    EXPECT_EQ(sender()["broadcast_id"], broadcast);
    EXPECT_EQ(stage.count("start_uplink_session"), 1);
    EXPECT_EQ(stage.count("go_live"), 1);

    test::close_windows(server.display());
    const auto outcome = program.wait();
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err.toStdString();
    EXPECT_EQ(stage.count("end_uplink_session"), 0);
}

}  // namespace
}  // namespace halvorune
