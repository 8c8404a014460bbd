// How the member's Windows knows an installation: its entry among the installed programs (Settings, Apps),
// under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\ID with ID the install marker's
// id, the Start menu's shortcut to the root's launcher, and the programs that run from the root. Nothing here
// uses Qt: the setup and the updater's copy call it.
#pragma once

#include <filesystem>
#include <string>

namespace halvorune::platform::updater {

// Writes the whole entry for the release in "current": its name, version, publisher, icon, place, size, how
// to uninstall it (interactively and quietly, through the root's updater) and that it can be neither changed
// nor repaired from there. It is written over the entry before, so that one cut off leaves an entry with
// every value. Gives why it failed, or nothing.
std::wstring register_installation(const std::filesystem::path& root);

// Whether the entry of the release in "current" names this root.
bool is_registered_here(const std::filesystem::path& root);

// Brings the entry's version and size up to the release now in "current", where the entry names this root.
// An installation that the setup didn't register, such as a copied folder, stays without one.
void refresh_registration(const std::filesystem::path& root);

// Removes the entry of the installation with this id, whole; none is no failure. Gives why it failed, or
// nothing.
std::wstring unregister_installation(const std::wstring& id);

// Removes the Credential Manager's generic entries whose names begin with `prefix`: the program's keychain
// keeps each saved sign-in as one. Gives why some stay, or nothing.
std::wstring forget_saved_sign_ins(const std::wstring& prefix);

// Takes the crash reporting modules in the root off the system's error reporting's list, where each release's
// crash client adds its own. Gives why some stay, or nothing.
std::wstring forget_crash_reporting(const std::filesystem::path& root);

// The Start menu's shortcut, "Halvorune", to the launcher in the root, with the program's icon. Gives why it
// failed, or nothing.
std::wstring make_shortcut(const std::filesystem::path& root);
// Where the shortcut lies, in the member's Programs folder; empty when the system doesn't say.
std::filesystem::path shortcut_path();

// Where the installed programs' entry with this id says that the installation lies; empty when there is no
// entry.
std::wstring registered_location(const std::wstring& id);
// Whether two paths name one folder, as Windows compares them.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// The install marker's id for the release in "current", or the program's own name when there is none.
std::wstring installation_id(const std::filesystem::path& root);

// The uninstaller's command line: the root's updater, with --uninstall, and --quiet when `quiet`.
std::wstring uninstall_command(const std::filesystem::path& root, bool quiet);

}  // namespace halvorune::platform::updater
