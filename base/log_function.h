#pragma once

#include <functional>
#include <string>

namespace halvorune {

// Takes one line of text, on whichever thread has something to say.
using LogFunction = std::function<void(const std::string&)>;

}  // namespace halvorune
