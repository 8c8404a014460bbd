/*
 * Starts a program joined to this process by a socket pair, or puts one in this process's place.
 * The child gets one end as its standard input and the parent keeps the other.
 */
#include "platform/linux/companion.h"

#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace halvorune::platform {
namespace {

// The pointers lead into the command's own strings, which must outlive the result and stay
// unchanged.
std::vector<char*> to_argv(std::vector<std::string>& command) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Gives 0, or the error's number.
int spawn_in_new_session(std::vector<std::string>& command, int input) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, input, STDIN_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    const int error =
        posix_spawn(nullptr, command.front().c_str(), &files, &attributes, to_argv(command).data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return error;
}

}  // namespace

int start_companion(std::vector<std::string> command) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    const auto [ours, theirs] = ends;
    const int error = spawn_in_new_session(command, theirs);
    // With this copy left open, the parent would never read an end of the stream when the
    // companion exits.
    close(theirs);
    if (error == 0) return ours;
    close(ours);
    // posix_spawn returns its error, and close may overwrite errno, so it is set last.
    errno = error;
    return -1;
}

void replace_process(std::vector<std::string> command) {
    execv(command.front().c_str(), to_argv(command).data());
}

}  // namespace halvorune::platform
