#include "platform/windows/updater/finish.h"

#include "platform/windows/updater/layout.h"
#include "platform/windows/updater/registration.h"
#include "platform/windows/updater/swap.h"

namespace halvorune::platform::updater {

namespace fs = std::filesystem;

std::wstring place_root_programs(const fs::path& root) {
    const fs::path release = root / current_folder;
    std::wstring why;
    // Either may run: an uninstall, a launcher that waits for the program. Each is tried, so that one that is
    // held keeps the other from staying the one before.
    for (const auto& [source, target] : {std::pair{release / updater_file, root / updater_file},
                                         std::pair{release / release_launcher_file, root / launcher_file}}) {
        if (is_copy_of(target, source)) continue;
        if (std::wstring failure = replace_program(source, target); !failure.empty() && why.empty())
            why = std::move(failure);
    }
    return why;
}

std::wstring complete_swap(const fs::path& root) {
    if (!is_there(root / current_folder / install_marker_file)) return {};
    // First the entry, which names the release whatever the root's programs are.
    refresh_registration(root);
    remove_set_aside(root);
    return place_root_programs(root);
}

Change swap_in_and_complete(const fs::path& root, const char* source) {
    const ChangeLock lock(root);
    Change change;
    change.failure = lock.locked() ? swap_in_staged_locked(root, source) : lock.failure();
    if (change.failure.empty()) change.undone = complete_swap(root);
    return change;
}

}  // namespace halvorune::platform::updater
