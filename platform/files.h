// Files that other programs may go on using. Any thread may call it.
#pragma once

#include <filesystem>

namespace halvorune::platform {

// Opens a file for appending, made when missing and emptied when `truncate`, so that other programs may read
// it, and rename and delete it, while it is open: Windows otherwise refuses them both. Gives a C runtime
// descriptor in binary mode, or -1.
int open_shared_for_append(const std::filesystem::path& path, bool truncate);

}  // namespace halvorune::platform
