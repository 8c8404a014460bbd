// halvorune-stage: runs a stage until it is told to stop, and writes the files with which programs reach it.
#include <signal.h>
#include <sys/signalfd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "stage/control/control_server.h"
#include "stage/model/private_file.h"
#include "stage/stage.h"

namespace halvorune::stage {
namespace {

constexpr int usage_error = 2;

struct Arguments {
    QString dir;
    Options options;
    bool controlled = false;
};

[[noreturn]] void refuse_arguments(const char* why) {
    std::fprintf(stderr, "halvorune-stage: %s\n", why);
    std::exit(usage_error);
}

Arguments read_arguments(const QCoreApplication& application) {
    const QCommandLineOption dir("dir", "Write the launch configurations and diagnostics here.", "DIR");
    const QCommandLineOption port("advertise-relay-port", "Name this loopback port in tickets.", "PORT");
    const QCommandLineOption feed("feed-dir", "Serve this folder under /updates/.", "DIR");
    const QCommandLineOption control("control",
                                     "Take a test's controls on a loopback port; end with the test.");
    QCommandLineParser parser;
    parser.setApplicationDescription("Halvorune's service on this machine, for development.");
    parser.addHelpOption();
    parser.addOptions({dir, port, feed, control});
    parser.process(application);

    Arguments arguments{.dir = parser.value(dir),
                        .options = {.diagnostics_dir = QDir(parser.value(dir)).filePath("diagnostics"),
                                    .feed_dir = parser.value(feed),
                                    .advertised_relay_port = parser.value(port).toUShort()},
                        .controlled = parser.isSet(control)};
    if (arguments.dir.isEmpty()) refuse_arguments("--dir is required");
    if (parser.isSet(port) && arguments.options.advertised_relay_port == 0) {
        refuse_arguments("--advertise-relay-port must be from 1 to 65535");
    }
    return arguments;
}

bool write_files(const Stage& stage, const QString& dir, const ControlServer* control) {
    const auto write = [&](const QString& name, const QJsonObject& object) {
        return write_private_file(dir, name, QJsonDocument(object).toJson());
    };
    QJsonObject description = stage.description();
    if (control) description["control"] = control->description();
    return write("admin.json", stage.launch_config(seeded::admin)) &&
           write("member.json", stage.launch_config(seeded::member)) &&
           write("viewer.json", stage.launch_config(seeded::viewer)) && write("stage.json", description);
}

// Must run before any thread starts, so that all of them inherit the mask.
int stop_signal_descriptor() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    return signalfd(-1, &stop, SFD_CLOEXEC);
}

void say(const QString& line) {
    std::puts(qUtf8Printable(line));
    std::fflush(stdout);
}

int run(int argc, char** argv) {
    const int stop_signal = stop_signal_descriptor();
    signal(SIGPIPE, SIG_IGN);  // whoever waited for "ready" may have stopped reading
    const QCoreApplication application(argc, argv);
    const Arguments arguments = read_arguments(application);

    Stage stage(arguments.options);
    // A stage that serves for days keeps no list; a test's keeps one, as in its own process.
    std::unique_ptr<ControlServer> control;
    if (arguments.controlled) {
        control = std::make_unique<ControlServer>(stage);
        QObject::connect(control.get(), &ControlServer::finished, &application, &QCoreApplication::quit);
    } else {
        stage.settings().list_requests = false;
    }
    if (!write_files(stage, arguments.dir, control.get())) {
        std::fprintf(stderr, "halvorune-stage: can't write to %s\n", qUtf8Printable(arguments.dir));
        return EXIT_FAILURE;
    }
    QObject::connect(&stage, &Stage::code_emailed, [](const QString& email, const QString& code) {
        say("code for " + email + ": " + code);
    });
    QSocketNotifier stop(stop_signal, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &application, &QCoreApplication::quit);

    say("ready");
    return QCoreApplication::exec();
}

}  // namespace
}  // namespace halvorune::stage

int main(int argc, char** argv) {
    return halvorune::stage::run(argc, argv);
}
