// Installed copies of the program, made by scripts/package, updating from a stage's feed.
#include <gmock/gmock.h>

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include "base/build_info.h"
#include "desktop/core/profile.h"
#include "stage/stage.h"
#include "tests/support/program.h"
#include "tests/support/qt.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window.h"

namespace halvorune::desktop {
namespace {

using test::run_until;

constexpr QPoint banner_restart{1143, 27};
constexpr QPoint forced_restart{410, 145};

class Updating : public testing::Test {
protected:
    Updating() {
        program.set_config(stage.launch_config());
        package("installed", {"--version", "1.0.0"});
        program.executable = root.filePath("halvorune");
    }

    void package(const QString& folder, const QStringList& options) const {
        const QStringList arguments =
            QStringList{"--bin", programs} + options + QStringList{program.path(folder)};
        if (QProcess::execute(HALVORUNE_PACKAGE_SCRIPT, arguments) != 0)
            throw std::runtime_error("no package");
    }
    void publish(QStringList options = {}) const {
        package("published", options << "--version"
                                     << "1.1.0");
    }

    test::Program::Outcome update() {
        program.start({"--update"});
        return program.wait();
    }

    static void tamper_with(const QString& archive) {
        QByteArray bytes = read_file(archive);
        bytes[bytes.size() / 2] = static_cast<char>(~bytes[bytes.size() / 2]);
        save_file(archive, bytes);
    }

    QString current_version() const {
        return QFileInfo(root.filePath("current")).symLinkTarget().section('/', -1);
    }
    bool becomes_current(const QString& version) const {
        return run_until([&] { return current_version() == version; });
    }
    bool logs(const QString& text, int times = 1) const {
        return run_until([&] { return program.log().count(text) == times; });
    }

    // With a window, on a display of its own.
    void open_window() {
        if (!server) server.emplace();
        program.environment.insert("DISPLAY", QString::fromStdString(server->display()));
        program.start();
    }

    // Runs an xdotool command on the visible window with that title, if there is one.
    bool on_window(const QString& title, const QStringList& command = {}) const {
        QProcess xdotool;
        xdotool.setProcessEnvironment(program.environment);
        xdotool.start("xdotool",
                      QStringList{"search", "--onlyvisible", "--name", '^' + title + '$'} + command);
        return xdotool.waitForFinished() && xdotool.exitCode() == 0;
    }

    // Until the program ends, because a window may be mapped before it takes input.
    void restart_by_clicking(const QString& title, QPoint point) {
        const auto restarts = [this] { return program.log().count("restarting to update to 1.1.0"); };
        const auto before = restarts();
        EXPECT_TRUE(run_until([&] {
            on_window(title, {"mousemove", "--window", "%1", QString::number(point.x()),
                              QString::number(point.y()), "click", "1"});
            return restarts() > before;
        }));
        EXPECT_EQ(program.wait().exit_code, 0);
    }

    test::Program program;
    // A restarted program is no child of this one; it ends with its display. So a test that restarts it
    // sees its window before it ends: started after the display had gone, it would open its window on the
    // next server to take that display's number, another test's, and live as long as that one.
    std::optional<test::XServer> server;
    const QString programs = QFileInfo(program.executable).path();
    const QDir root{program.path("installed/Halvorune")};
    const QDir feed{program.path("published/feed")};
    stage::Stage stage{{.feed_dir = feed.path()}};
};

TEST_F(Updating, FromTheCommandLine) {
    EXPECT_EQ(update().err, "halvorune: the update feed: HTTP 404\n");
    publish();
    const auto outcome = update();
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.out, "halvorune: downloading 1.1.0\nhalvorune: 1.1.0 applies as halvorune exits\n");
    ASSERT_TRUE(becomes_current("1.1.0"));
    EXPECT_EQ(update().out, "halvorune: up to date (1.1.0)\n");

    program.executable = programs + "/halvorune";
    EXPECT_EQ(update().err, "halvorune: the download: this copy is not properly installed\n");
}

TEST_F(Updating, APackageThatIsNotTheOnePromisedIsRefused) {
    publish();
    tamper_with(feed.filePath("halvorune-1.1.0.tar"));
    const auto outcome = update();
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.err,
              "halvorune: the download: halvorune-1.1.0.tar doesn't match the index's size and SHA-256\n");
    EXPECT_TRUE(QDir(root.filePath("packages")).isEmpty());

    save_file(feed.filePath("feed.json"), R"({"latest": "1.2.0", "minimum": "1.0.0"})");
    EXPECT_EQ(update().err, "halvorune: the download: the package feed's newest is 1.1.0, below 1.2.0\n");
}

// Within the index's bound, and read on the installer's worker thread.
TEST_F(Updating, AnIndexThatNamesAnEndlessVersionIsRefused) {
    publish();
    const QJsonObject entry{{"version", "1.1.0-" + QString(400'000, 'a')},
                            {"file", "halvorune-1.1.0.tar"},
                            {"size", 1},
                            {"sha256", QString(64, 'a')}};
    save_file(feed.filePath("packages.json"),
              QJsonDocument(QJsonObject{{"packages", QJsonArray{entry}}}).toJson(QJsonDocument::Compact));
    const auto outcome = update();
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(
        outcome.err,
        "halvorune: the download: a package needs a version, a plain file name, a size and a SHA-256\n");
    EXPECT_EQ(current_version(), "1.0.0");
}

TEST_F(Updating, FromTheCommandLineARefusedPackageIsSaidNotToApply) {
    publish();
    // The index vouches for the archive, which holds no program.
    const QString release = program.path("empty");
    QDir().mkpath(release);
    save_file(release + "/halvorune-install.json",
              R"({"id": "Halvorune", "version": "1.1.0", "program": "halvorune"})");
    const QString archive = feed.filePath("halvorune-1.1.0.tar");
    ASSERT_EQ(QProcess::execute("tar", {"--create", "--format=ustar", "-f", archive, "-C", release, "."}), 0);
    const QByteArray bytes = read_file(archive);
    save_file(
        feed.filePath("packages.json"),
        QJsonDocument(
            QJsonObject{
                {"packages",
                 QJsonArray{QJsonObject{
                     {"version", "1.1.0"},
                     {"file", "halvorune-1.1.0.tar"},
                     {"size", bytes.size()},
                     {"sha256", QString(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())},
                 }}}})
            .toJson());

    const auto outcome = update();
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "halvorune: downloading 1.1.0\n");
    EXPECT_EQ(outcome.err, "halvorune: applying: halvorune-1.1.0.tar doesn't hold Halvorune 1.1.0\n");
    EXPECT_EQ(current_version(), "1.0.0");
}

TEST_F(Updating, AnOptionalUpdateRestartsFromTheBannerAndShowsWhatIsNewOnce) {
    save_file(program.path("notes.md"), "## 1.1.0\n### App\nFaster.\n");
    publish({"--notes", program.path("notes.md")});
    create_profile(program.profile());
    const QString settings = settings_file(program.profile());
    write_setting(settings, setting::whats_new_shown, "1.0.0");

    open_window();
    ASSERT_TRUE(logs("1.1.0 is ready"));
    restart_by_clicking("Halvorune", banner_restart);
    ASSERT_TRUE(run_until([&] { return on_window("What's new"); }));
    EXPECT_EQ(current_version(), "1.1.0");
    EXPECT_EQ(read_setting(settings, setting::whats_new_shown), "1.1.0");
}

TEST_F(Updating, AForcedUpdateIsVerifiedAgainAndFetchedAnewIfItChangedOnDisk) {
    program.environment.remove("HALVORUNE_AUTOMATED");
    publish({"--minimum", "1.1.0"});
    open_window();
    ASSERT_TRUE(logs("1.1.0 is ready"));
    tamper_with(root.filePath("packages/halvorune-1.1.0.tar"));
    restart_by_clicking("Update required", forced_restart);

    ASSERT_TRUE(logs("1.1.0 is ready", 2));
    EXPECT_EQ(current_version(), "1.0.0");
    EXPECT_TRUE(run_until([&] {
        return std::ranges::any_of(stage.diagnostics(), [](const QJsonObject& upload) {
            return upload["events"][0]["code"] == "updater_failed";
        });
    }));

    restart_by_clicking("Update required", forced_restart);
    EXPECT_TRUE(becomes_current("1.1.0"));
    EXPECT_TRUE(run_until([&] { return on_window("Halvorune"); }));
}

TEST_F(Updating, RestartStillWorksWhenAnotherStartHasInstalledTheDownload) {
    publish({"--minimum", "1.1.0"});
    open_window();
    ASSERT_TRUE(logs("1.1.0 is ready"));
    // A mode runs the release that is there, and says what it is.
    QProcess version;
    version.start(program.executable, {"--version"});
    ASSERT_TRUE(version.waitForFinished());
    EXPECT_EQ(version.exitCode(), 0);
    EXPECT_TRUE(
        version.readAllStandardOutput().startsWith(QByteArray("halvorune ") + program_version + '\n'));
    EXPECT_EQ(current_version(), "1.0.0");
    // The next start of the window takes it in.
    QProcess other;
    QProcessEnvironment environment = program.environment;
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    other.setProcessEnvironment(environment);
    other.start(program.executable, {"--profile", program.path("other")});
    ASSERT_TRUE(becomes_current("1.1.0"));
    other.kill();
    other.waitForFinished();

    restart_by_clicking("Update required", forced_restart);
    EXPECT_TRUE(run_until([&] { return on_window("Halvorune"); }));
}

TEST_F(Updating, ClosingTheWindowBreaksADownloadOff) {
    publish();
    // The feed and the index get through, and the package stalls.
    stage.hold_next("/updates");
    open_window();
    for (int answered = 0; answered < 2; ++answered) {
        ASSERT_TRUE(run_until([&] { return stage.held("/updates") == 1; }));
        stage.hold_next("/updates");
        stage.release("/updates");
    }
    ASSERT_TRUE(run_until([&] { return stage.held("/updates") == 1; }));
    test::close_windows(server->display());
    EXPECT_EQ(program.wait().exit_code, 0);
    EXPECT_TRUE(QDir(root.filePath("packages")).isEmpty());
    EXPECT_EQ(update().exit_code, 0);
    EXPECT_TRUE(becomes_current("1.1.0"));
}

TEST_F(Updating, AnInterruptedUpdateIsFinishedByTheNextStart) {
    publish({"--minimum", "1.1.0"});
    open_window();
    ASSERT_TRUE(logs("1.1.0 is ready"));
    test::close_windows(server->display());
    EXPECT_EQ(program.wait().exit_code, 0) << "the dialog that refuses to close holds nobody back";

    // What an updater that was killed half-way leaves.
    root.mkpath("versions/1.1.0");
    save_file(root.filePath("versions/1.1.0/halvorune"), "half");
    QFile::link("versions/1.1.0", root.filePath("current.new"));
    // A mode runs the release that is there, and updates from it.
    EXPECT_EQ(update().exit_code, 0);
    ASSERT_TRUE(becomes_current("1.1.0"));
    EXPECT_EQ(QProcess::execute(program.executable, {"--version"}), 0);
    EXPECT_EQ(update().out, "halvorune: up to date (1.1.0)\n");
}

}  // namespace
}  // namespace halvorune::desktop
