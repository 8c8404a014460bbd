// What follows a swap: the programs that run from the root, and the installation's entry, come to the
// release in "current". Every program that changes the installation, or finishes a change that was cut off,
// ends with it, so that a swap cut off after its moves, or whose new launcher a virus scanner held, is whole
// by the next start.
#pragma once

#include <filesystem>
#include <string>

namespace halvorune::platform::updater {

// Copies the programs that run from outside "current", the updater and the launcher, from the release in
// "current" into the root, where those there are another's, also while they run. Gives why one of them stays
// the one before, or nothing.
std::wstring place_root_programs(const std::filesystem::path& root);

// Places the root's programs, brings the installation's entry up to the release in "current" where it names
// this root, and removes what earlier replacements of the root's programs left. The caller holds the
// installation's lock. Gives what stays undone, or nothing; the programs there still start the release.
std::wstring complete_swap(const std::filesystem::path& root);

struct Change {
    // Why the installation's release stays as it was; empty when the change was made.
    std::wstring failure;
    // What of the completion stays undone, which the next change does again.
    std::wstring undone;
};

// Swaps the staged release in and completes it, under the installation's lock.
Change swap_in_and_complete(const std::filesystem::path& root, const char* source);

}  // namespace halvorune::platform::updater
