// Swapping the staged release in for the current one, and finishing a swap that was cut off. Both take the
// installation's lock, and use nothing but the system, so that the updater's copy needs no library.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace halvorune::platform::updater {

// Moves "current" aside and "staged" in, once nothing holds "current" any more. When the second move fails
// the release before goes back, and the staged one stays for another try: no release is deleted before
// another has taken its place. Gives why it failed, or nothing.
std::wstring swap_in_staged(const std::filesystem::path& root);

// What an interrupted swap left: when "current" is missing the staged release takes its place, or the release
// before goes back when that fails; the release before is removed once "current" holds the new one. Gives
// why it failed, or nothing.
std::wstring finish_interrupted_swap(const std::filesystem::path& root);

// Puts the launcher of the release in "current" into the root, in place of the one there. Gives why it
// failed, or nothing; the launcher there then stays.
std::wstring place_launcher(const std::filesystem::path& root);

// Counts a failed swap. After a few in a row the staged release is dropped, so that a release that never
// swaps in doesn't hold every start back; a later check downloads it anew.
void count_failed_swap(const std::filesystem::path& root);

// Set in the environment of a program that the updater starts after a failed swap: that start runs the
// release that is there, and the one after tries again.
inline constexpr wchar_t swap_failed_variable[] = L"HALVORUNE_SWAP_FAILED";

// A text field of the install marker in `release`, found without a JSON library: its values are plain names
// and versions. Empty when there is none.
std::string marker_field(const std::filesystem::path& release, const char* name);
// The same, of a marker's text.
std::string json_field(const std::string& text, const char* name);

// This process's program file.
std::filesystem::path own_program_file();

// The system's text for an error, without its line end.
std::wstring system_message(unsigned long error);
// The text of an error in its own category: what std::filesystem gives is an errno as often as a Win32 code.
std::wstring error_message(const std::error_code& error);

// Appends a line to the log that the program's next start reads, the one that the updater's programs keep in
// the user's local application data for the installation that `release` names. `source` names the program
// that writes, and `level` is ERROR, WARN or INFO.
void write_log(const std::filesystem::path& release, const char* source, const char* level,
               const std::wstring& message);

}  // namespace halvorune::platform::updater
