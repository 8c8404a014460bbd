// The installed copy of the program on this system, and how this system hands over to a new release.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/windows/updater/installation.h"
#else
#include "platform/linux/updater/installation.h"
#endif

namespace halvorune::platform::updater {

// Called as the program starts: when a newer release has been downloaded and `install` holds, installs it and
// runs it in this process's place. Throws when that fails.
void switch_to_pending_release(bool install);

// The release that the next start of the program runs: the downloaded one, or else one that another start
// has installed already. Its version is empty, or no newer than the running one's, when there is none.
Package waiting_release(const Installation& installation);

// Checks the pending release, and installs it once this process has ended; with `restart` starts the
// program again with the arguments. Throws when the release is refused.
void apply_after_exit(const Installation& installation, bool restart,
                      const std::vector<std::string>& restart_arguments);

}  // namespace halvorune::platform::updater
