#include <gmock/gmock.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include "app/console.h"
#include "desktop/core/profile.h"
#include "tests/support/program.h"
#include "tests/support/qt.h"

namespace halvorune {
namespace {

using test::Program;
using testing::MatchesRegex;

TEST(ConsoleModes, PrintTheirTextsWithoutADisplay) {
    Program program;
    const auto help = program.run({"--version", "-h"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(
        help.out.startsWith("Usage: halvorune [--profile DIR] [--config FILE] [--status-file FILE]\n"));
    EXPECT_EQ(help.out.count(u'\n'), 10);

    EXPECT_EQ(program.run({"--version", "--ffmpeg-licence"}).out,
              QString("halvorune 0.3.0\nwire protocol 2 (accepts 2)\nQt %1\n").arg(qVersion()));
    EXPECT_THAT(program.run({"--ffmpeg-licence"}).out.toStdString(),
                MatchesRegex("libavcodec: .*GPL.*\nlibavformat: .*\nlibavutil: .*\nlibswscale: .*\n"));
}

// Attached from cmd, the output of a GUI program lands after the prompt has come back.
TEST(ConsoleModes, OnlyTheModesThatPrintForTheMemberAttachTheConsole) {
    const struct {
        QStringList arguments;
        bool attaches;
    } cases[] = {
        {{"--help"}, true},
        {{"--version"}, true},
        {{"--self-test"}, true},
        {{"--print-config"}, true},
        {{"--update"}, false},
        {{"--send-diagnostics"}, false},
        {{}, false},
    };
    for (const auto& test : cases) {
        const auto command_line = desktop::parse_command_line(QStringList{"halvorune"} + test.arguments);
        ASSERT_TRUE(command_line);
        EXPECT_EQ(desktop::speaks_to_console(*command_line), test.attaches)
            << test.arguments.join(' ').toStdString();
    }
}

// A mode that took a downloaded release in would hand over to the updater and end before it printed a word.
TEST(ConsoleModes, OnlyAPlainStartOfTheWindowTakesADownloadedReleaseIn) {
    const struct {
        QStringList arguments;
        bool plain;
    } cases[] = {
        {{}, true},
        {{"--profile", "p", "--config=c.json", "--status-file", "s.json", "--unknown"}, true},
        {{"--version"}, false},
        {{"-h"}, false},
        {{"--help"}, false},
        {{"--print-config"}, false},
        {{"--self-test"}, false},
        {{"--update"}, false},
        {{"--send-diagnostics"}, false},
        {{"--profile", "p", "--version"}, false},
    };
    for (const auto& test : cases) {
        const auto command_line = desktop::parse_command_line(QStringList{"halvorune"} + test.arguments);
        ASSERT_TRUE(command_line);
        EXPECT_EQ(desktop::is_plain_start(*command_line), test.plain)
            << test.arguments.join(' ').toStdString();
    }
}

TEST(ConsoleModes, PrintConfigShowsTheEffectiveConfigurationButNoPassword) {
    Program program;
    const auto parse = [](const QString& text) { return QJsonDocument::fromJson(text.toUtf8()); };
    program.set_config(parse(R"({"v": 1, "api_url": "http://127.0.0.1:1/api", "window": {"x": -5},
        "sign_in": {"email": "a@example.test", "password": "hunter2"},
        "autopilot": {"stream": {"channel": "Main"}, "visit": {"screens": ["watch"]}}})")
                           .object());
    program.start({"--print-config"});
    const auto printed = program.wait();

    EXPECT_EQ(printed.exit_code, 0);
    const QString expected = QString(R"({"v": 1, "stage": "local", "api_url": "http://127.0.0.1:1/api",
        "push_url": null, "auth": {"client_id": null, "domain": null, "pool": "local", "region": null},
        "update": {"channel": null, "feed_url": null}, "organisation_id": null,
        "window": {"title_suffix": "", "x": -5}, "sign_in": {"email": "a@example.test", "password": "<redacted>"},
        "autopilot": {"stream": {"channel": "Main", "go_live_title": "", "note": "", "source": ""},
                      "visit": {"every_s": 5, "screens": ["watch"], "start_s": 10}},
        "profile": "%1profile", "log_file": "%1profile/logs/halvorune.log", "status_file": "%1status.json",
        "config_file": "%1config.json", "environment_file": null})")
                                 .arg(program.path("x").chopped(1));
    EXPECT_EQ(printed.out, QString(parse(expected).toJson()));
    EXPECT_EQ(QFileInfo(program.profile()).permissions() & 0x77, 0) << "only its owner may enter the profile";
}

// Windows hands a program its arguments in the ANSI code page too, which holds few of these letters.
TEST(ConsoleModes, PathsInAnyScriptArriveWhole) {
    Program program;
    const QString folder = program.path(QString::fromUtf8("Zoë Журнал 日志"));
    ASSERT_TRUE(QDir().mkpath(folder));
    desktop::save_file(folder + "/config.json", R"({"v": 1})");
    const auto printed = program.run({"--print-config", "--profile", folder + "/profile", "--status-file",
                                      folder + "/status.json", "--config", folder + "/config.json"});

    EXPECT_EQ(printed.exit_code, 0) << printed.err.toStdString();
    const QJsonObject config = QJsonDocument::fromJson(printed.out.toUtf8()).object();
    EXPECT_EQ(config["profile"].toString(), folder + "/profile");
    EXPECT_EQ(config["log_file"].toString(), folder + "/profile/logs/halvorune.log");
    EXPECT_EQ(config["status_file"].toString(), folder + "/status.json");
    EXPECT_EQ(config["config_file"].toString(), folder + "/config.json");
    EXPECT_TRUE(QFileInfo(folder + "/profile").isDir());
}

TEST(ConsoleModes, ABadCommandLineOrConfigurationExitsWithTwo) {
    Program program;
    const auto no_value = program.run({"--help", "--config"});
    EXPECT_EQ(no_value.exit_code, 2);
    EXPECT_EQ(no_value.err, "halvorune: --config needs a value\n");

    program.start({"--print-config", "--config", program.path("me@example.test")});
    const auto missing = program.wait();
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(
        missing.err.contains("halvorune: can't read the config file " + program.path("me@example.test")));
    EXPECT_TRUE(
        program.log().contains(" error halvorune.app the launch config: can't read the config file "));
    EXPECT_FALSE(program.log().contains("me@example.test"));
}

}  // namespace
}  // namespace halvorune
