#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/linux/companion.h"
#include "platform/updater/installation.h"

namespace halvorune::platform::updater {
namespace {

std::string native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::vector<std::string> own_command_line() {
    std::vector<std::string> command;
    std::ifstream file("/proc/self/cmdline");
    for (std::string word; std::getline(file, word, '\0');) command.push_back(word);
    return command;
}

}  // namespace

void switch_to_pending_release(bool install) {
    if (!install) return;
    const std::optional<Installation> installation = Installation::locate();
    if (!installation || !installation->pending()) return;
    installation->apply_pending();

    std::vector<std::string> command = own_command_line();
    command.at(0) = native(installation->current_program());
    replace_process(command);
    throw std::system_error(errno, std::generic_category(), "can't start the new release");
}

// Any other start of the program installs the download, and then only the restart is left to do.
Package waiting_release(const Installation& installation) {
    const std::optional<Package> pending = installation.pending();
    return pending ? *pending : Package{.version = installation.current_version()};
}

void apply_after_exit(const Installation& installation, bool restart,
                      const std::vector<std::string>& restart_arguments) {
    // A running release is never in the way of another here, so with nothing to start again the download is
    // checked and installed now, and a refusal reaches the caller rather than only the updater's log.
    if (!restart) return installation.apply_pending();
    std::vector<std::string> command{native(installation.updater_program())};
    if (restart) {
        command.emplace_back("--restart");
        command.insert(command.end(), restart_arguments.begin(), restart_arguments.end());
    }
    // The socket stays open on purpose: its closing is how the updater learns of this process's end.
    if (start_companion(command) < 0)
        throw std::system_error(errno, std::generic_category(), command.front());
}

}  // namespace halvorune::platform::updater
