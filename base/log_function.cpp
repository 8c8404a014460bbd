#include "base/log_function.h"

#include <iostream>

namespace halvorune {

LogFunction or_standard_error(LogFunction log, const std::string& who) {
    if (log) return log;
    // In one piece, so that lines of several threads do not mix.
    return
        [prefix = "halvorune " + who + ": "](const std::string& line) { std::cerr << prefix + line + '\n'; };
}

}  // namespace halvorune
