// The entry point: it picks the mode and sets up what the modes share.
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>

#include <iostream>
#include <memory>

#include "app/console.h"
#include "app/normal_run.h"
#include "app/self_test.h"
#include "base/build_info.h"
#include "desktop/core/launch_config.h"
#include "desktop/core/profile.h"
#include "desktop/kit/icons/logo.h"
#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/theme.h"
#include "desktop/services/media_factory.h"
#include "platform/process.h"

namespace halvorune::desktop {
namespace {

constexpr int bad_invocation = 2;  // The exit code for a bad command line or launch configuration.

QStringList decode_arguments(int argc, char** argv) {
    QStringList arguments;
    for (const std::string& argument : halvorune::platform::arguments(argc, argv))
        arguments.append(QString::fromStdString(argument));
    return arguments;
}

void name_application() {
    QCoreApplication::setApplicationName("Halvorune");
    QCoreApplication::setApplicationVersion(program_version);
    QCoreApplication::setOrganizationName("Halvorune");
}

QString profile_directory(const CommandLine& command_line) {
    return QDir::cleanPath(
        command_line.profile.value_or(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
}

// The modes that show no window need no display.
std::unique_ptr<QCoreApplication> make_application(int& argc, char** argv, const CommandLine& command_line) {
    if (command_line.print_config || command_line.update)
        return std::make_unique<QCoreApplication>(argc, argv);
    auto application = std::make_unique<QApplication>(argc, argv);
    kit::load_fonts();
    kit::apply_theme(*application);
    QApplication::setWindowIcon(kit::app_icon());
    return application;
}

int run(int& argc, char** argv, const CommandLine& command_line, updates::UpdaterHookSink& updater_hooks) {
    Logging logging;
    name_application();
    const QString profile = profile_directory(command_line);
    create_profile(profile);
    if (command_line.send_diagnostics)
        return send_diagnostics_mode(argc, argv, command_line, profile, *logging.store);

    FailureWatch failures(logging, command_line, profile, updater_hooks);
    const auto application = make_application(argc, argv, command_line);
    const auto config = load_launch_config(command_line, launch_config_env(), profile, is_release_build);
    if (!config) {
        attach_console();
        print_error(config.error());
        failures.report_bad_config(config.error());
        return bad_invocation;
    }
    if (command_line.print_config) {
        std::cout << QJsonDocument(print_launch_config(*config)).toJson().toStdString();
        return 0;
    }
    if (command_line.update) return run_update(*config);

    failures.move_log(config->log_file);
    Desktop desktop(*config);
    if (command_line.self_test) return run_self_test(std::cout, {}, &desktop.window);
    return NormalRun(desktop, *config, logging, failures).exec();
}

}  // namespace
}  // namespace halvorune::desktop

// NOLINTNEXTLINE(bugprone-exception-escape): an exception that gets here is a crash, and is reported as one.
int main(int argc, char** argv) {
    using namespace halvorune::desktop;
    halvorune::platform::prepare_process();
    // Before any window: the taskbar gives it the button of the shortcut that started it.
    SetCurrentProcessExplicitAppUserModelID(
        halvorune::platform::wide(halvorune::platform::app_user_model_id));
    if (argc == 2 && std::string_view(argv[1]) == "--ffmpeg-licence") {
        attach_console();
        std::cout << ffmpeg_licence_text();
        return 0;
    }
    const auto parsed = parse_command_line(decode_arguments(argc, argv));
    if (!parsed) {
        attach_console();
        print_error(parsed.error());
        return bad_invocation;
    }
    const CommandLine command_line =
        with_paths_from(*parsed, QString::fromStdString(halvorune::platform::start_folder()));
    updates::UpdaterHookSink& updater_hooks = updates::run_updater_hooks(is_plain_start(command_line));
    // The program is a window's; from a console these modes still speak to it.
    if (speaks_to_console(command_line)) attach_console();
    if (command_line.help) {
        print_usage();
    } else if (command_line.version) {
        print_version();
    } else {
        return run(argc, argv, command_line, updater_hooks);
    }
    return 0;
}
