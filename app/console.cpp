#include "app/console.h"

#include <cstdio>
#include <iostream>

#include "base/build_info.h"
#include "media/transport/wire/version.h"
#include "platform/process.h"

namespace halvorune::desktop {

void attach_console() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != nullptr && output != INVALID_HANDLE_VALUE) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (std::freopen("CONOUT$", "w", stdout)) std::cout.clear();
    if (std::freopen("CONOUT$", "w", stderr)) std::cerr.clear();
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
