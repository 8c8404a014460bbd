#include "desktop/services/crashes/crash_reports.h"

#include <QDir>
#include <QDirIterator>

#include "desktop/services/crashes/crashpad_store.h"
#include "platform/linux/crashes/report_files.h"
#include "tests/desktop/services/diagnostics/diagnostics_fixture.h"

namespace halvorune::desktop::services {
namespace {

constexpr char announcements[] = "/diagnostics/anonymous/crash-reports";

class CrashReportsTest : public DiagnosticsFixture {
protected:
    // As the handler of an older version would have written it.
    void crash(const std::string& dump = "dump", std::chrono::seconds age = {}) {
        const std::filesystem::path folder = database.toStdString();
        crashpad::CrashReportDatabase::Initialize(folder);
        const QDateTime when = QDateTime::currentDateTime().addSecs(-age.count());
        const QString log_path = profile.filePath("run.log");
        save_file(log_path, format_log_line({when.toMSecsSinceEpoch(), LogLevel::info, "app", "last words"}));
        save_file(context_path, api::crash_report_body({.app = api::client_context("0.9.0")}));
        platform::crashes::publish_report(
            folder, {.minidump = dump, .attachments = {log_path.toStdString(), context_path.toStdString()}});

        for (const QFileInfo& report :
             QDir(database + "/pending").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (read_file(report.filePath() + "/minidump.dmp").toStdString() != dump) continue;
            QFile annotations(report.filePath() + "/annotations");
            annotations.open(QIODevice::Append);
            annotations.setFileTime(when, QFile::FileModificationTime);
        }
    }

    void run_once() {
        CrashReports reports(store, transport, *diagnostics, context_path, policy);
        QSignalSpy drained(&reports, &CrashReports::drained);
        reports.send_pending();
        ASSERT_TRUE(run_until([&] { return reports.idle() && drained.size() == 1; }));
    }

    QByteArrayList received_dumps() const {
        QByteArrayList dumps;
        for (const stage::CrashReport& report : stage.crash_reports()) {
            if (report.dump) dumps.append(*report.dump);
        }
        return dumps;
    }

    const QString database = crash_database_dir(profile.path());
    const QString context_path = crash_context_path(profile.path());
    crash::CrashpadStore store{database};
    const CrashReportsPolicy policy{.first_retry = 1ms, .keep_newest = 3};
};

TEST_F(CrashReportsTest, SendsTheNewestOldestFirstAndRemovesWhatCannotBeSent) {
    crash("newest", 10s);
    crash("too old", 40s);
    crash("older", 30s);
    crash(std::string(CrashReports::most_dump_bytes + 1, 'x'), 20s);
    run_once();
    EXPECT_EQ(received_dumps(), (QByteArrayList{"older", "newest"}));
    EXPECT_TRUE(store.pending().empty());
    EXPECT_TRUE(QDir(database + "/attachments").isEmpty());
}

TEST_F(CrashReportsTest, ALaterRunSendsOnlyTheLogOfADumpThatHasArrived) {
    crash();
    stage.fail_next("/uploads", {.status = 403});
    stage.fail_next(uploads, {}, 3);
    run_once();
    EXPECT_EQ(stage.count(announcements), 2) << "an expired target is asked for anew";
    EXPECT_EQ(stage.count(uploads), 3) << "five attempts in all";
    ASSERT_EQ(store.pending().size(), 1U);
    const QString sent_as = store.pending()[0].sent_as;

    run_once();
    EXPECT_EQ(received_dumps(), QByteArrayList{"dump"});
    ASSERT_EQ(stage.diagnostics().size(), 1U);
    const QJsonObject upload = stage.diagnostics()[0];
    EXPECT_EQ(upload["app"]["version"], "0.9.0");
    EXPECT_EQ(upload["log"]["related_crash_report_id"], sent_as);
    EXPECT_EQ(upload["log"]["lines"][0]["message"], "last words");
    EXPECT_TRUE(store.pending().empty());
}

TEST_F(CrashReportsTest, AttachmentsPastTheirBoundAreLeftOutAndTheDumpIsStillSent) {
    crash();
    for (QDirIterator file(database + "/attachments", QDir::Files, QDirIterator::Subdirectories);
         file.hasNext();) {
        QFile attachment(file.next());
        const bool is_log = attachment.fileName().endsWith(".log");
        ASSERT_TRUE(attachment.open(QIODevice::Append));
        if (is_log) {
            attachment.resize(2 * CrashFiles::most_log_bytes);  // Sparse, where the file system can.
        } else {
            attachment.write(QByteArray(CrashFiles::most_context_bytes, ' '));  // Still JSON.
        }
    }
    run_once();
    EXPECT_EQ(received_dumps(), QByteArrayList{"dump"});
    ASSERT_EQ(stage.count(announcements), 1);
    EXPECT_NE(stage.requests(announcements)[0].body["app"].toObject()["version"], "0.9.0");
    for (const QJsonObject& upload : stage.diagnostics())
        EXPECT_TRUE(upload["log"]["lines"].toArray().isEmpty());
    EXPECT_TRUE(store.pending().empty());
}

TEST_F(CrashReportsTest, ARefusedReportIsRemoved) {
    crash();
    stage.fail_next(announcements, {.status = 422});
    run_once();
    EXPECT_EQ(stage.count(announcements), 1);
    EXPECT_TRUE(store.pending().empty());
}

TEST_F(CrashReportsTest, SwitchingDiagnosticsOffForgetsEvenTheReportUnderWay) {
    crash("first", 10s);
    crash("second");
    CrashReports reports(store, transport, *diagnostics, context_path, policy);
    stage.hold_next(announcements);
    reports.send_pending();
    ASSERT_TRUE(run_until([&] { return stage.held(announcements) == 1; }));

    diagnostics->set_enabled(false);
    stage.release(announcements);
    ASSERT_TRUE(run_until([&] { return reports.idle() && client.is_idle(); }));
    EXPECT_TRUE(store.pending().empty());
    crash();
    run_once();
    EXPECT_TRUE(store.pending().empty());
    EXPECT_EQ(stage.requests().size(), 1U);
}

TEST_F(CrashReportsTest, TheContextFileFollowsWhatTheMemberIsDoing) {
    const CrashReports reports(store, transport, *diagnostics, context_path, policy);
    diagnostics->set_context_ids({.relay = "north"});
    EXPECT_TRUE(
        run_until([&] { return api::read_crash_context(read_file(context_path)) == diagnostics->where(); }));
}

}  // namespace
}  // namespace halvorune::desktop::services
