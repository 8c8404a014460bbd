// How code without Qt logs: through a function that its owner hands it.
#pragma once

#include <functional>
#include <string>

namespace halvorune {

// Takes one line of text, on whichever thread has something to say.
using LogFunction = std::function<void(const std::string&)>;

// `log` itself or, when it is empty, one that writes "halvorune <who>: <line>" to the standard error.
LogFunction or_standard_error(LogFunction log, const std::string& who);

}  // namespace halvorune
