#include "desktop/core/launch_config.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "desktop/core/device_file.h"
#include "desktop/core/profile.h"
#include "platform/process.h"
#include "tests/support/qt.h"
#include "tests/support/special_files.h"

namespace halvorune::desktop {
namespace {

// JSON with single quotes, for legible tables.
QByteArray json(QByteArray text) {
    return text.replace('\'', '"');
}

Result<LaunchConfig, QString> validate(const QByteArray& text, bool release = false) {
    return validate_launch_config(QJsonDocument::fromJson(json(text)).object(), release);
}

TEST(CommandLine, ValuesAreTakenAsTheyStandAndUnknownArgumentsIgnored) {
    const auto line = parse_command_line({"app", "--profile", "--version", "--config=a", "--config=b=c",
                                          "--Update", "--self-test=1", "-help", "-h"});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->profile, "--version");
    EXPECT_EQ(line->config, "b=c");
    EXPECT_FALSE(line->status_file || line->version || line->update || line->self_test);
    EXPECT_TRUE(line->help);

    for (const QStringList& bad :
         {QStringList{"app", "--config"}, {"app", "--config", ""}, {"app", "--config=", "x"}}) {
        EXPECT_EQ(parse_command_line(bad).error(), "--config needs a value");
    }
}

TEST(CommandLine, RelativePathsNameFilesInTheFolderThatTheProgramWasStartedIn) {
    const QString elsewhere = QDir::tempPath() + "/a.json";  // Absolute on either system.
    const CommandLine line =
        with_paths_from(*parse_command_line({"app", "--profile", "profile", "--config=" + elsewhere,
                                             "--status-file", "../s.json"}),
                        QDir::tempPath() + "/member/work");
    EXPECT_EQ(line.profile, QDir::tempPath() + "/member/work/profile");
    EXPECT_EQ(line.config, elsewhere);
    EXPECT_EQ(QDir::cleanPath(*line.status_file), QDir::tempPath() + "/member/s.json");
    EXPECT_FALSE(with_paths_from(*parse_command_line({"app"}), QDir::tempPath()).profile);

    // And so does the variable that names the launch configuration.
    const QByteArray folder_before = qgetenv(platform::start_folder_variable);
    const QByteArray config_before = qgetenv("HALVORUNE_APP_CONFIG");
    qputenv(platform::start_folder_variable, (QDir::tempPath() + "/member/work").toUtf8());
    qputenv("HALVORUNE_APP_CONFIG", "app.json");
    const QString config_file = launch_config_env().config_file;
    qputenv(platform::start_folder_variable, folder_before);
    qputenv("HALVORUNE_APP_CONFIG", config_before);
    EXPECT_EQ(config_file, QDir::tempPath() + "/member/work/app.json");
}

TEST(LaunchConfig, ReportsTheFirstFailureInItsOwnWords) {
    const std::pair<QByteArray, QString> cases[] = {
        {"{}", "v is required (1)"},
        {"{'v':'1'}", "v must be 1: this app doesn't know that config version"},
        {"{'v':1.5}", "v must be 1: this app doesn't know that config version"},
        {"{'v':1,'stage':'Prod'}", "stage must be one of local, dev, staging, prod"},
        {"{'v':1,'stage':'dev','x':[{'password':null}]}",
         "a password is only accepted when stage is local, not dev"},
        {"{'v':1,'window':{'width':0},'api_url':'https://'}", "api_url must be a http or https URL"},
        {"{'v':1,'push_url':'http://a'}", "push_url must be a ws or wss URL"},
        {"{'v':1,'auth':[]}", "auth must be an object"},
        {"{'v':1,'auth':{'region':3}}", "auth.region must be a string"},
        {"{'v':1,'update':{'channel':'beta\\n'}}",
         "update.channel must be lowercase letters, digits and hyphens"},
        {"{'v':1,'update':{'feed_url':'ftp://a'}}", "update.feed_url must be a https or http URL"},
        {"{'v':1,'organisation_id':'ORG1'}", "organisation_id must be an Organisation ID (ORG…)"},
        {"{'v':1,'window':{'x':3e9}}", "window.x must be an integer, at least -2147483648"},
        {"{'v':1,'window':{'width':1280.5}}", "window.width must be an integer, at least 1"},
        {"{'v':1,'window':{'width':2147483647}}", "window.width must be an integer from 1 to 16384"},
        {"{'v':1,'window':{'height':16385}}", "window.height must be an integer from 1 to 16384"},
        {"{'v':1,'stage':'dev','sign_in':{}}", "sign_in.email is required"},
        {"{'v':1,'autopilot':{'stream':{'channel':''}}}", "autopilot.stream.channel must not be empty"},
        {"{'v':1,'autopilot':{'visit':{'screens':['']}}}",
         "autopilot.visit.screens must be an array of strings"},
        {"{'v':1,'autopilot':{'visit':{'screens':[],'every_s':0}}}",
         "autopilot.visit.every_s must be a number, at least 0.1"},
        {"{'v':1,'autopilot':{'lose_device_after_s':-1}}",
         "autopilot.lose_device_after_s must be a number, at least 0"},
    };
    for (const auto& [text, message] : cases) {
        const auto config = validate(text);
        EXPECT_EQ(config ? "accepted" : config.error(), message) << text.data();
    }
}

TEST(LaunchConfig, AutomationIsForTheLocalStageAndNeverForAReleaseWithAPassword) {
    const QByteArray automated =
        "{'v':1.0,'sign_in':{'email':'a'},'autopilot':{'visit':{'screens':[]},'lose_device_after_s':2}}";
    const auto local = *validate(automated);
    EXPECT_TRUE(local.sign_in && local.autopilot.visit && !local.auth.use_cognito);
    EXPECT_EQ(local.autopilot.lose_device_after_s, 2);
    const auto release = *validate(automated, true);
    EXPECT_EQ(release.stage, "prod");
    EXPECT_TRUE(!release.sign_in && !release.autopilot.visit && release.auth.use_cognito);
    EXPECT_FALSE(release.autopilot.lose_device_after_s);

    EXPECT_EQ(validate("{'v':1,'stage':'local','sign_in':{'email':'a','password':''}}", true).error(),
              "a release build refuses a config that holds a password");
}

TEST(LaunchConfig, AReleaseSpeaksInTheClearOnlyOnThisMachine) {
    const std::pair<QByteArray, QString> cases[] = {
        {"{'v':1,'api_url':'http://api.example'}", "api_url must be a https URL"},
        {"{'v':1,'push_url':'ws://10.0.0.1/push'}", "push_url must be a wss URL"},
        {"{'v':1,'auth':{'domain':'http://localhost.example'}}", "auth.domain must be a https URL"},
        {"{'v':1,'update':{'feed_url':'http://feed/x.json'}}", "update.feed_url must be a https URL"},
        // Names that only look like this machine, which a resolver may send anywhere.
        {"{'v':1,'api_url':'http://localhost.evil.example'}", "api_url must be a https URL"},
        {"{'v':1,'push_url':'ws://127.0.0.1.nip.io/p'}", "push_url must be a wss URL"},
        {"{'v':1,'api_url':'http://127.999.999.999'}", "api_url must be a https URL"},
        {"{'v':1,'api_url':'http://127.0.0.1:8080','push_url':'ws://localhost:1',"
         "'auth':{'domain':'http://[::1]:3'},'update':{'feed_url':'https://feed'}}",
         "accepted"},
    };
    for (const auto& [text, message] : cases) {
        const auto config = validate(text, true);
        EXPECT_EQ(config ? "accepted" : config.error(), message) << text.data();
        EXPECT_TRUE(validate(text, false)) << text.data();
    }
}

struct ConfigFiles : testing::Test {
    Result<LaunchConfig, QString> load(const QByteArray& environment, const QByteArray& config) {
        save_file(env.environment_file, json(environment));
        save_file(env.config_file, json(config));
        return load_launch_config({}, env, "/a/../profile/", false);
    }

    QTemporaryDir dir;
    LaunchConfigEnv env{.config_file = dir.filePath("100%2.json"),
                        .environment_file = dir.filePath("env.json")};
};

TEST_F(ConfigFiles, TheConfigFileReplacesTheEnvironmentsMembersWhole) {
    const auto config =
        load("{'v':1,'api_url':'https://api','auth':{'client_id':'c'}}", "{'auth':{'region':'r'}}");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->api_url, QUrl("https://api"));
    EXPECT_EQ(config->auth.region, "r");
    EXPECT_EQ(config->auth.client_id, "");
    EXPECT_EQ(config->log_file, "/profile/logs/halvorune.log");
}

TEST_F(ConfigFiles, FailuresNameTheirFile) {
    EXPECT_EQ(load("{}", "{'v':1}").error(), env.environment_file + ": v is required (1)");
    EXPECT_EQ(
        load("{'v':1,'window':{},'log_file':'x'}", "{}").error(),
        env.environment_file + " may hold only v, stage, api_url, push_url, auth and update, not log_file");
    EXPECT_EQ(load("{'v':1}", "[]").error(), env.config_file + " must hold a JSON object");
    EXPECT_EQ(load("{'v':1}", "{'log_file':1}").error(), env.config_file + ": log_file must be a string");
    EXPECT_TRUE(load("{'v':1}", "").error().startsWith(env.config_file + " isn't valid JSON: "));
}

TEST_F(ConfigFiles, OnlyARegularFileOfAFewPagesIsRead) {
    const QString large = dir.filePath("large.json");
    save_file(large, "{\"x\": \"" + QByteArray(1024 * 1024, 'x') + "\"}");
    std::vector<std::pair<QString, QString>> cases{{large, "larger than 1048576 bytes"}};
    for (const QString& special : test::special_files(QDir(dir.path()))) {
        cases.emplace_back(special, "not a regular file");
    }
    for (const auto& [path, message] : cases) {
        const auto config = load_launch_config({.config = path}, {}, dir.path(), false);
        EXPECT_EQ(config ? "accepted" : config.error(),
                  "can't read the config file " + path + ": " + message);
    }
}

// QSettings reads the whole file, and waits on a pipe.
TEST_F(ConfigFiles, ASettingsFileThatIsDamagedOrNotAFileIsNeitherReadNorWritten) {
    const QString large = dir.filePath("settings.ini");
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[shell]\norganisation=ORG\n");
    file.resize(most_settings_bytes + 1);  // Sparse, where the file system can.
    file.close();
    QStringList unfit = test::special_files(QDir(dir.path()));
    unfit.prepend(large);
    for (const QString& path : unfit) {
        SCOPED_TRACE(path.toStdString());
        write_setting(path, setting::organisation, "ORGother");
        EXPECT_EQ(read_setting(path, setting::organisation, "none"), "none");
    }
    EXPECT_EQ(QFileInfo(large).size(), most_settings_bytes + 1);

    const QString fine = dir.filePath("fine/settings.ini");
    write_setting(fine, setting::organisation, "ORG");
    EXPECT_EQ(read_setting(fine, setting::organisation), "ORG");
}

TEST_F(ConfigFiles, AFailedStartStillFindsTheService) {
    const auto found = [&](const QByteArray& environment, const QByteArray& config) {
        EXPECT_FALSE(load(environment, config));
        return diagnostics_api_url({}, env, dir.path()).toString();
    };
    write_device_file(device_file_path(dir.path()),
                      {.device_id = new_device_id(), .api_url = "http://device"});
    EXPECT_EQ(found("{'api_url':'http://env'}", "{'api_url':'http://config'}"), "http://config");
    EXPECT_EQ(found("{'api_url':'http://env'}", "{'api_url':'ftp://config'}"), "http://env");
    EXPECT_EQ(found("", ""), "http://device");
}

TEST(DeviceFile, TheIdIsKeptUnlessTheFileIsNotOurs) {
    const QTemporaryDir dir;
    const QString id = load_device_identity(dir.filePath("new"));
    EXPECT_TRUE(is_device_id(id));
    EXPECT_EQ(load_device_identity(dir.filePath("new")), id);

    const QString path = device_file_path(dir.path());
    for (const char* text :
         {"{'v':1,'device_id':'DEVaaaaaaaaaaaaaaa\\n'}", "{'v':1,'device_id':'DEVAaaaaaaaaaaaaaa'}",
          "{'v':'1','device_id':'DEVaaaaaaaaaaaaaaa'}", "junk"}) {
        save_file(path, json(text));
        EXPECT_FALSE(read_device_file(path)) << text;
    }
}

}  // namespace
}  // namespace halvorune::desktop
