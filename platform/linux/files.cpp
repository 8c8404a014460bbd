#include "platform/files.h"

#include <fcntl.h>

namespace halvorune::platform {

// An open file never stands in the way of a rename or a deletion here.
int open_shared_for_append(const std::filesystem::path& path, bool truncate) {
    constexpr mode_t as_any_new_file = 0666;  // Less what the umask takes away.
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0),
                  as_any_new_file);
}

}  // namespace halvorune::platform
