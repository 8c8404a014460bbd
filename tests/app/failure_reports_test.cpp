#include <gmock/gmock.h>

#include <QDir>
#include <QJsonDocument>

#include <csignal>

#include "desktop/core/device_file.h"
#include "desktop/core/profile.h"
#include "desktop/services/diagnostics/saved_events.h"
#include "stage/stage.h"
#include "tests/support/program.h"
#include "tests/support/qt.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window.h"

namespace halvorune::desktop {
namespace {

using test::run_until;

class FailureReports : public testing::Test {
protected:
    FailureReports() {
        program.environment.remove("HALVORUNE_AUTOMATED");
        program.environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.environment.insert("ASAN_OPTIONS",
                                   "handle_segv=0");  // Or it would turn a crash into an exit.
        program.set_config(config);
    }

    // The first upload of which it holds; empty while there is none.
    template <typename Condition>
    QJsonObject upload_where(Condition condition) const {
        const std::vector<QJsonObject> uploads = stage.diagnostics();
        const auto found = std::ranges::find_if(uploads, condition);
        return found == uploads.end() ? QJsonObject() : *found;
    }

    bool receives(const QByteArray& text) const {
        const auto holds_text = [&](const QJsonObject& upload) {
            return QJsonDocument(upload).toJson().contains(text);
        };
        return run_until([&] { return !upload_where(holds_text).isEmpty(); });
    }

    bool signs_in() const {
        return run_until([&] { return program.status()["push_connected"] == true; });
    }

    void crash() {
        kill(static_cast<pid_t>(program.process().processId()), SIGSEGV);
        program.wait();
        EXPECT_EQ(program.process().exitCode(), SIGSEGV);
    }

    QStringList unsent() const {
        return services::load_saved_events(unsent_diagnostics_dir(program.profile()));
    }
    QDir pending_crashes() const { return crash_database_dir(program.profile()) + "/pending"; }

    stage::Stage stage;
    QJsonObject config = stage.launch_config(stage::seeded::viewer);
    test::Program program;
};

TEST_F(FailureReports, TheNextStartSendsACrashWithItsDumpAndLogOnce) {
    config["log_file"] = program.path("elsewhere.log");
    program.set_config(config);
    program.start();
    ASSERT_TRUE(signs_in());
    const QString context_file = crash_context_path(program.profile());
    ASSERT_TRUE(
        run_until([&] { return read_file(context_file).contains(stage.organisation_id().toUtf8()); }));
    crash();

    program.start();
    ASSERT_TRUE(receives("related_crash_report_id"));
    ASSERT_TRUE(run_until([&] { return pending_crashes().isEmpty(); }));
    ASSERT_EQ(stage.crash_reports().size(), 1U);
    const stage::CrashReport report = stage.crash_reports().front();
    EXPECT_EQ(report.body["device_id"], load_device_identity(program.profile()));
    EXPECT_TRUE(report.dump.value().startsWith("MDMP"));
    EXPECT_FALSE(report.dump->contains("HALVORUNE_APP_CONFIG=")) << "the environment stays out of it";

    const QJsonObject log = upload_where(
        [&](const QJsonObject& upload) { return upload["log"]["related_crash_report_id"] == report.id; });
    const QByteArray text = QJsonDocument(log).toJson();
    EXPECT_TRUE(text.contains("halvorune.session")) << text.toStdString();
    EXPECT_FALSE(text.contains("@example.test") || text.contains("eyJ") ||
                 text.contains(stage.password().toUtf8()));
}

TEST_F(FailureReports, ABadConfigurationIsReportedByADetachedCopy) {
    config["v"] = 2;
    program.set_config(config);
    program.start();
    EXPECT_EQ(program.wait().exit_code, 2);

    ASSERT_TRUE(receives("config_invalid"));
    const QJsonValue event = stage.diagnostics().front().value("events")[0];
    EXPECT_EQ(event["component"], "halvorune.app");
    EXPECT_EQ(event["startup"], true);
    EXPECT_TRUE(event["message"].toString().startsWith("the launch config: "));
    EXPECT_TRUE(run_until([&] { return unsent().isEmpty(); }));
}

TEST_F(FailureReports, SoIsAFatalMessageBeforeTheWindow) {
    program.environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    program.start();
    EXPECT_TRUE(receives(R"("code": "fatal")"));
}

TEST_F(FailureReports, WhatIsUnsentAtExitGoesOutOnceTheServiceIsBack) {
    const test::XServer server;
    program.environment.insert("DISPLAY", QString::fromStdString(server.display()));
    program.environment.insert("QT_QPA_PLATFORM", "xcb");
    config["log_file"] = "/dev/null/unwritable.log";
    program.set_config(config);
    for (const char* operation : {"submit_diagnostics", "/diagnostics/anonymous"}) {
        stage.fail_next(operation, {.extra = {{"retry_after_seconds", 600}}});
    }
    program.start();
    ASSERT_TRUE(run_until([&] { return read_file(program.path("err.txt")).contains("trying again later"); }));
    test::close_windows(server.display());
    ASSERT_EQ(program.wait().exit_code, 0);
    ASSERT_EQ(unsent().size(), 1);

    // The first of these may meet the fault that the run left over.
    for (int i = 0; i < 2; ++i) {
        program.start({"--send-diagnostics"});
        EXPECT_EQ(program.wait().exit_code, 0);
    }
    EXPECT_EQ(stage.diagnostics().size(), 1U);
    EXPECT_TRUE(receives("can't open the log file"));
}

TEST_F(FailureReports, WithDiagnosticsOffNothingIsKeptOrSent) {
    create_profile(program.profile());
    write_setting(settings_file(program.profile()), setting::diagnostics_send, false);
    program.start();
    ASSERT_TRUE(signs_in());
    crash();
    EXPECT_TRUE(pending_crashes().isEmpty());

    config["v"] = 2;
    program.set_config(config);
    program.start();
    EXPECT_EQ(program.wait().exit_code, 2);
    EXPECT_TRUE(unsent().isEmpty());

    services::save_early_events(program.profile(), {{.message = "from before"}});
    program.start({"--send-diagnostics"});
    EXPECT_EQ(program.wait().exit_code, 0);
    EXPECT_TRUE(stage.diagnostics().empty());
}

}  // namespace
}  // namespace halvorune::desktop
