// A program that runs beside this one and learns of its end, however that comes: the companion's standard
// input is a socket whose only other end is here.
#pragma once

#include <string>
#include <vector>

namespace halvorune::platform {

// `command` is the program's path and its arguments. Gives this side's socket, which keeps messages apart, or
// -1 with errno set. The companion has a session of its own, so that a terminal's signals don't reach it.
int start_companion(std::vector<std::string> command);

// Replaces this process. Returns only when that fails, with errno set.
void replace_process(std::vector<std::string> command);

}  // namespace halvorune::platform
