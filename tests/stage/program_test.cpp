/*
 * Runs the stage program as a separate process and tests it from outside, through its output, the
 * files it writes and its HTTP API. ProgramTest starts it with a run folder and a feed folder,
 * waits for its ready line and only then reads stage.json, which gives the address for http. The
 * configuration files in the run folder supply the sign-ins, whose tokens later calls carry. The
 * last test starts the program in its control mode instead and drives it over a TCP socket, with
 * one line of JSON for each request and each answer.
 */
#include <QDir>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "tests/stage/clients.h"

namespace halvorune::stage {
namespace {

class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        QDir(folder.path()).mkdir("feed");
        program.start(STAGE_PROGRAM, {"--dir", folder.filePath("run"), "--feed-dir", folder.filePath("feed"),
                                      "--advertise-relay-port", "4999"});
        // The files are read only after this line, as stage.json has to be written by then. A
        // failure here skips the test's body, but TearDown still runs.
        ASSERT_EQ(next_line(), "ready\n");
        http.emplace(QUrl(read_json("stage.json")["api_url"].toString()));
    }

    void TearDown() override {
        // Termination is a request that the program has to handle by itself: on Unix, dying of the
        // signal would count as CrashExit, not NormalExit.
        program.terminate();
        ASSERT_TRUE(program.waitForFinished());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }

    QString next_line() {
        EXPECT_TRUE(test::run_until([&] { return program.canReadLine(); }));
        return program.readLine();
    }

    // Reads a file of the run folder and checks that only its owner can read and write it. Qt
    // reports the owner's rights twice, as Owner and as User, and a bit for the group or others
    // would break the equality.
    QByteArray read_private(const QString& name) {
        QFile file(folder.filePath("run/" + name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        return file.readAll();
    }

    QJsonObject read_json(const QString& name) {
        return QJsonDocument::fromJson(read_private(name)).object();
    }

    QString sign_in_by(const QString& config) {
        return http->post("/_local/sign-in", read_json(config)["sign_in"].toObject()).text("id_token");
    }

    // Declared before program and so destroyed after it; the process is gone before its folder is
    // removed.
    QTemporaryDir folder;
    QProcess program;
    std::optional<Http> http;
};

TEST_F(ProgramTest, ItsConfigurationsSignInAndItPrintsCodes) {
    for (const QString role : {"admin", "member", "viewer"}) {
        const QJsonValue membership =
            http->get("/v1/me", sign_in_by(role + ".json")).json().value("memberships")[0];
        EXPECT_EQ(membership["role"], role);
        EXPECT_EQ(membership["organisation_id"], read_json(role + ".json").value("organisation_id"));
    }
    http->post("/sign-in/password-code", {{"email", seeded::viewer}});
    // The next line after "ready" has to be the code, so the sign-ins above must print nothing.
    EXPECT_THAT(next_line().toStdString(), testing::MatchesRegex("code for viewer@example.test: [0-9]{6}\n"));
}

TEST_F(ProgramTest, ItsTicketsNameTheAdvertisedPort) {
    const QString token = sign_in_by("admin.json");
    const QString org = "/v1/organisations/" + read_json("stage.json")["organisation_id"].toString();
    const QString device =
        http->post("/v1/devices", {{"platform", "windows"}, {"os", "Any"}, {"app_version", "1.0.0"}}, token)
            .text("id");
    const QString channel = http->post(org + "/channels", {{"name", "Pit"}}, token).text("id");
    const QString uplink =
        http->post(org + "/channels/" + channel + "/uplink-sessions", {{"device_id", device}}, token)
            .text("id");
    const Reply bundle = http->post(org + "/uplink-sessions/" + uplink + "/sender-tickets", {}, token);
    // The port comes from the command line in SetUp and is only read from the bundle; the test
    // sends nothing to it.
    EXPECT_EQ(bundle.json().value("relay")["port"], 4999);
}

TEST_F(ProgramTest, ItServesTheFeedFolderAndNothingBesideIt) {
    QFile feed(folder.filePath("feed/feed.json"));
    ASSERT_TRUE(feed.open(QIODevice::WriteOnly));
    feed.write("{}");
    feed.close();
    QFile::link(folder.filePath("run/stage.json"), folder.filePath("feed/link.json"));

    EXPECT_EQ(http->get("/updates/feed.json").bytes, "{}");
    // The slashes are encoded because a plain ../ would be resolved away by QUrl before the
    // request is sent. The file exists, as SetUp has read it, so the 404 is a refusal and not a
    // missing file.
    EXPECT_EQ(http->get("/updates/..%2Frun%2Fstage.json").status, 404);
    EXPECT_EQ(http->get("/updates/link.json").status, 404);
}

TEST_F(ProgramTest, ItKeepsDiagnosticsAndDumpsThatPassItsChecks) {
    const QString time = "2026-12-12T23:00:00.000Z";
    const QJsonObject origin{
        {"device_id", "DEV0123456789abcde"},
        {"app", QJsonObject{{"version", "1.0.0"}, {"platform", "windows"}, {"os", "Any"}}}};
    const auto log_of = [&](const QString& message) {
        const QJsonObject line{{"at", time}, {"level", "info"}, {"category", "app"}, {"message", message}};
        QJsonObject upload = origin;
        upload["log"] = QJsonObject{{"reason", "requested"}, {"lines", QJsonArray{line}}};
        return upload;
    };
    // At 70,000 characters the log is over the anonymous limit but within the signed-in one, so
    // one upload tests both.
    const QJsonObject large = log_of(QString(70'000, 'x'));
    EXPECT_EQ(http->post("/diagnostics/anonymous", origin).status, 422);
    EXPECT_EQ(http->post("/diagnostics/anonymous", large).status, 413);
    const QString id = http->post("/v1/diagnostics", large, sign_in_by("viewer.json")).text("id");
    EXPECT_EQ(read_json("diagnostics/" + id + ".json"), large);

    const QByteArray dump(3'000'000, 'd');
    QJsonObject report = origin;
    report["crashed_at"] = time;
    report["dump_bytes"] = dump.size();
    const QJsonObject grant = http->post("/diagnostics/anonymous/crash-reports", report).json();
    const QString url = grant["upload"]["url"].toString();
    const QJsonObject granted = grant["upload"]["headers"].toObject();
    Headers headers;
    for (const QString& name : granted.keys()) headers[name.toUtf8()] = granted[name].toString().toUtf8();

    // The same grant is tried three times: without its headers, with 5 bytes where 3,000,000 were
    // declared, and as agreed. The failed tries must not use it up.
    EXPECT_EQ(Http::finish(http->begin("PUT", url, Http::bearer({}), dump)).status, 403);
    EXPECT_EQ(Http::finish(http->begin("PUT", url, headers, "short")).status, 400);
    EXPECT_EQ(Http::finish(http->begin("PUT", url, headers, dump)).status, 200);
    EXPECT_TRUE(read_private("diagnostics/" + grant["crash_report_id"].toString() + ".dmp") == dump);
}

// A test in another process drives the stage through these controls; the stage lives as long as they do.
TEST(ControlledProgram, ServesOneTestThatKnowsItsTokenAndEndsWithIt) {
    const QTemporaryDir folder;
    QProcess program;
    program.start(STAGE_PROGRAM, {"--dir", folder.path(), "--control"});
    ASSERT_TRUE(test::run_until([&] { return program.canReadLine(); }));
    QFile description(folder.filePath("stage.json"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    const QJsonObject control = QJsonDocument::fromJson(description.readAll())["control"].toObject();

    QTcpSocket owner, latecomer;
    const auto ask = [&](const QJsonObject& request) {
        // Compact, since a line break ends a request and the indented form is full of them.
        owner.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        EXPECT_TRUE(test::run_until([&] { return owner.canReadLine(); }));
        return QJsonDocument::fromJson(owner.readLine()).object();
    };
    owner.connectToHost(QHostAddress::LocalHost, control["port"].toInt());
    const QJsonObject channel{{"op", "channel_id"}, {"args", QJsonArray{"Main"}}};
    EXPECT_EQ(ask(channel)["error"], "the request carries no good token");
    QJsonObject with_token = channel;
    with_token["token"] = control["token"];
    EXPECT_TRUE(ask(with_token)["result"].toString().startsWith("CHN"));
    with_token["op"] = "drop_everything";
    EXPECT_EQ(ask(with_token)["error"], "no operation drop_everything");

    latecomer.connectToHost(QHostAddress::LocalHost, control["port"].toInt());
    // The owner's connection is still open, so the second one is dropped. When the owner leaves,
    // the program ends by itself, with no terminate().
    EXPECT_TRUE(test::run_until([&] { return latecomer.state() == QAbstractSocket::UnconnectedState; }));
    owner.disconnectFromHost();
    ASSERT_TRUE(program.waitForFinished());
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace halvorune::stage
