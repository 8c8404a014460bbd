#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <thread>

#include "desktop/services/diagnostics/saved_events.h"
#include "tests/desktop/services/diagnostics/diagnostics_fixture.h"

namespace halvorune::desktop::services {
namespace {

using testing::ElementsAre;

class DiagnosticsTest : public DiagnosticsFixture {
protected:
    static LogLine line(const QString& message, LogLevel level = LogLevel::warning,
                        const QString& category = "app") {
        return {QDateTime::currentMSecsSinceEpoch(), level, category, message};
    }
    void warn(const QString& message) { diagnostics->reporter().on_log_line(line(message)); }
    bool drains() {
        return run_until([&] { return diagnostics->idle(); });
    }

    QStringList received_events() const {
        QStringList messages;
        for (const QJsonObject& upload : stage.diagnostics()) {
            for (const QJsonValue event : upload["events"].toArray())
                messages.append(event["message"].toString());
        }
        return messages;
    }

    // What `logs_sent` says.
    bool send_log() {
        QSignalSpy answers(diagnostics.get(), &Diagnostics::logs_sent);
        diagnostics->send_log();
        if (!run_until([&] { return !answers.isEmpty(); })) throw std::runtime_error("no answer");
        return answers.first().first().toBool();
    }

    const QString folder = unsent_diagnostics_dir(profile.path());
};

TEST_F(DiagnosticsTest, WarningsFromAnyThreadSurviveAnOutageAndArriveOnce) {
    stage.fail_next(uploads, {}, 3);
    std::thread([reporter = diagnostics->reporter()] {
        reporter.on_log_line(line("chatter", LogLevel::info));
        reporter.on_log_line(line("its own trouble", LogLevel::warning, "halvorune.diagnostics"));
        reporter.on_log_line(line("trouble"));
    }).join();

    ASSERT_TRUE(drains());
    EXPECT_EQ(stage.count(uploads), 4);
    EXPECT_THAT(received_events(), ElementsAre("trouble"));
}

TEST_F(DiagnosticsTest, EventsThatAreNotInFlightSurviveAnExit) {
    stage.hold_next(uploads);
    warn("in flight");
    ASSERT_TRUE(run_until([&] { return stage.held(uploads) == 1; }));
    QStringList all{"in flight"};
    for (int i = 0; i < 45; ++i) warn(all.emplace_back(QString::number(i)));
    diagnostics->save_unsent(folder);

    restart();
    diagnostics->set_folder(folder);
    ASSERT_TRUE(drains());
    EXPECT_THAT(received_events(), testing::UnorderedElementsAreArray(all));
    EXPECT_TRUE(load_saved_events(folder).isEmpty());
}

TEST_F(DiagnosticsTest, AnExitWithAFullQueueKeepsWhatEarlierRunsSaved) {
    ASSERT_TRUE(save_early_events(profile.path(), {{.message = "failed start", .startup = true}}));
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(write_saved_events(folder, {{"run", i}}));
    const QStringList earlier = load_saved_events(folder);

    stage.hold_next(uploads);
    warn("in flight");
    ASSERT_TRUE(run_until([&] { return stage.held(uploads) == 1; }));
    QStringList queued;
    for (int i = 0; i < 130; ++i) warn(queued.emplace_back(QString::number(i)));
    diagnostics->save_unsent(folder);

    QStringList saved;
    for (const QString& path : load_saved_events(folder)) {
        if (earlier.contains(path)) continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QJsonValue event : QJsonDocument::fromJson(file.readAll())["events"].toArray())
            saved.append(event["message"].toString());
    }
    for (const QString& path : earlier) EXPECT_TRUE(QFile::exists(path)) << qPrintable(path);
    EXPECT_THAT(saved, testing::UnorderedElementsAreArray(queued));
}

TEST_F(DiagnosticsTest, SavedFilesArePrunedAndWaitOutAnOutage) {
    ASSERT_TRUE(save_early_events(profile.path(), {{.message = "saved"}}));
    const QString good = load_saved_events(folder).first();
    QFile::copy(good, folder + "/0000000000001-00000000.json");
    save_file(good + "-damaged.json", "[]");
    stage.fail_next(uploads);
    diagnostics->set_folder(folder);
    ASSERT_TRUE(drains());
    EXPECT_TRUE(QFile::exists(good));

    warn("live");
    ASSERT_TRUE(drains());
    EXPECT_THAT(received_events(), ElementsAre("live", "saved"));
    EXPECT_TRUE(load_saved_events(folder).isEmpty());

    for (int i = 0; i < 22; ++i) write_saved_events(folder, {{"n", i}});
    EXPECT_EQ(load_saved_events(folder).size(), 20);
}

TEST_F(DiagnosticsTest, SendingTheLogAlwaysGetsAnAnswer) {
    log.append(line(QString(100'000, 'x')));
    EXPECT_FALSE(send_log()) << "when no line fits";

    log.append(line("older"));
    log.append(line(QString(100'000, 'y')));
    stage.fail_next(uploads);
    EXPECT_TRUE(send_log());
    ASSERT_EQ(stage.diagnostics().size(), 1U);
    EXPECT_EQ(stage.diagnostics()[0].value("log")["lines"][0]["message"], "older");

    log.append(line(QString(60'000, 'z')));
    for (int i = 0; i < 20; ++i) warn(QString(2000, 'e').prepend(QString::number(i)));
    stage.fail_next(uploads, {.status = 400});
    EXPECT_FALSE(send_log()) << "when the refused upload had no room for the log";
}

TEST_F(DiagnosticsTest, SwitchedOffItSendsAndSavesNothingInThisRunOrTheNext) {
    QSignalSpy answers(diagnostics.get(), &Diagnostics::logs_sent);
    log.append(line("logged"));
    stage.hold_next(uploads);
    diagnostics->send_log();
    ASSERT_TRUE(run_until([&] { return stage.held(uploads) == 1; }));
    warn("before");
    diagnostics->set_enabled(false);
    EXPECT_THAT(answers, ElementsAre(ElementsAre(false)));
    warn("after");
    diagnostics->save_unsent(folder);
    EXPECT_TRUE(load_saved_events(folder).isEmpty());

    restart();
    diagnostics->start();
    warn("next run");
    EXPECT_FALSE(send_log());
    diagnostics->set_enabled(true);
    warn("on again");
    ASSERT_TRUE(drains());
    EXPECT_THAT(received_events(), ElementsAre("on again"));
}

TEST_F(DiagnosticsTest, AnAutomatedRunCannotBeSwitchedOn) {
    timings.automated = true;
    restart();
    diagnostics->set_enabled(true);
    EXPECT_FALSE(diagnostics->enabled());
    EXPECT_FALSE(QFile::exists(settings_file(profile.path())));
}

}  // namespace
}  // namespace halvorune::desktop::services
