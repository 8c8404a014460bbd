// Taking an installation away, as `halvorune-updater --uninstall [--quiet]` does from the root's copy of the
// updater, which the installed programs' entry names. It needs every copy of the program closed: it asks the
// member to close them, and with --quiet closes them through the Restart Manager. Then it removes the
// shortcut, the entry, the saved sign-ins in the Credential Manager and what the installation's layout puts
// in the root, and leaves the members' profiles, which lie elsewhere, and anything else in the root. Windows
// deletes no program that runs, so a copy of the updater outside the root removes the root's updater, and the
// root itself once empty, after this one has ended.
#pragma once

#include <windows.h>

#include <filesystem>

namespace halvorune::platform::updater {

// The exit codes: 0 done, 1 something stays behind (the log says what), 3 Halvorune still runs or the member
// left it running.
int uninstall(const std::filesystem::path& root, bool quiet);

// The last step, from the copy outside the root: waits for the uninstaller, then removes its file, the
// installation's lock and the root, if nothing else is left in it.
int finish_uninstall(const std::filesystem::path& root, HANDLE uninstaller);

}  // namespace halvorune::platform::updater
