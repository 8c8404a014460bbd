#include "app/console.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "base/build_info.h"
#include "media/transport/wire/version.h"
#include "platform/process.h"

namespace halvorune::desktop {

namespace {

// A stream that was handed a file, a pipe or a console keeps it.
bool given(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

UINT callers_code_page = 0;

}  // namespace

bool speaks_to_console(const CommandLine& command_line) {
    return command_line.help || command_line.version || command_line.self_test || command_line.print_config;
}

// The console is the caller's, so its code page is given back at exit.
void attach_console() {
    const bool output_given = given(STD_OUTPUT_HANDLE);
    const bool errors_given = given(STD_ERROR_HANDLE);
    if ((output_given && errors_given) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!output_given && std::freopen("CONOUT$", "w", stdout)) std::cout.clear();
    if (!errors_given && std::freopen("CONOUT$", "w", stderr)) std::cerr.clear();
    callers_code_page = GetConsoleOutputCP();
    if (callers_code_page == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
    std::atexit([] {
        std::cout.flush();
        std::cerr.flush();
        SetConsoleOutputCP(callers_code_page);
    });
}

void print_usage() {
    std::cout << R"(Usage: halvorune [--profile DIR] [--config FILE] [--status-file FILE]
                 [--print-config | --self-test | --version]
  --profile DIR       where the app keeps its session, device and settings
  --config FILE       a launch config (JSON); default: $HALVORUNE_APP_CONFIG
  --status-file FILE  rewrite FILE with the app's status every second
  --print-config      print the effective launch config and exit
  --self-test         open the window, present 30 frames, shut down, and exit 0 if all is well
  --version           print the app, wire protocol and Qt versions
  --send-diagnostics  send what a failed start saved, and exit
  --update            update to the latest build now, and exit
)";
}

void print_version() {
    const int wire = media::wire_version;
    std::cout << "halvorune " << program_version << '\n'
              << "wire protocol " << wire << " (accepts " << wire << ")\n"
              << "Qt " << qVersion() << '\n';
}

void print_progress(const QString& message) {
    std::cout << "halvorune: " + message.toStdString() + '\n' << std::flush;
}

void print_error(const QString& message) {
    std::cerr << "halvorune: " + message.toStdString() + '\n';
}

}  // namespace halvorune::desktop
