// Taking an installation away, as `halvorune-updater --uninstall [--quiet]` does from the root's copy of the
// updater, which the installed programs' entry names. It needs every copy of the program closed: it asks the
// member to close them, and with --quiet closes them through the Restart Manager, and only them. Then it
// removes what the installation's layout puts in the root, never through a link, and then the shortcut, the
// saved sign-ins in the Credential Manager and the entry, and leaves the members' profiles, which lie
// elsewhere, and anything else in the root. Windows
// deletes no program that runs, so a copy of the updater outside the root removes the root's updater, and the
// root itself once empty, after this one has ended.
#pragma once

#include <windows.h>

#include <filesystem>

namespace halvorune::platform::updater {

// Only where the installed programs' entry names this root: another copy's uninstaller leaves the
// installation alone. The files go first, and the entry last, so that a file that something holds leaves the
// entry to try again from. The exit codes: 0 done, 1 something stays behind (the message and the log say
// what, and which program holds it), 3 Halvorune still runs or the member left it running, 4 this isn't the
// installed copy.
int uninstall(const std::filesystem::path& root, bool quiet);

// The last step, from the copy outside the root: waits for the uninstaller, then, under the installation's
// lock, removes its file, the lock and the root, if nothing else is left in it. Once a setup has installed
// again, with a release in "current" or an entry, it removes nothing; nor, ending with 2, from a root whose
// updater it isn't a copy of.
int finish_uninstall(const std::filesystem::path& root, HANDLE uninstaller);

}  // namespace halvorune::platform::updater
