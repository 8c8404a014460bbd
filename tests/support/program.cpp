#include "tests/support/program.h"

#include <QFile>
#include <QJsonDocument>

#include "desktop/core/profile.h"
#include "tests/support/qt.h"

namespace halvorune::test {

using desktop::read_file;

Program::Program(const QString& display) : executable(HALVORUNE_PROGRAM) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "HALVORUNE_APP_CONFIG"}) {
        environment.remove(name);
    }
    if (!display.isEmpty()) environment.insert("DISPLAY", display);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(name, dir_.path());
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path("no-bus"));
    environment.insert("HALVORUNE_AUTOMATED", "1");
}

Program::~Program() {
    process_.kill();
    process_.waitForFinished();
}

void Program::set_config(const QJsonObject& config) {
    desktop::save_file(path("config.json"), QJsonDocument(config).toJson());
    environment.insert("HALVORUNE_APP_CONFIG", path("config.json"));
}

void Program::start(const QStringList& arguments) {
    QFile::remove(path("status.json"));
    launch(QStringList{"--profile", profile(), "--status-file", path("status.json")} + arguments);
}

Program::Outcome Program::wait() {
    const bool ended = run_until([this] { return process_.state() == QProcess::NotRunning; });
    return {.exit_code = ended && process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1,
            .out = read_file(path("out.txt")),
            .err = read_file(path("err.txt"))};
}

Program::Outcome Program::run(const QStringList& arguments) {
    launch(arguments);
    return wait();
}

QJsonObject Program::status() const {
    return QJsonDocument::fromJson(read_file(path("status.json"))).object();
}

QString Program::log() const {
    return read_file(desktop::default_log_path(profile()));
}

void Program::launch(const QStringList& arguments) {
    process_.setProcessEnvironment(environment);
    process_.setStandardOutputFile(path("out.txt"));
    process_.setStandardErrorFile(path("err.txt"));
    process_.start(executable, arguments);
}

}  // namespace halvorune::test
