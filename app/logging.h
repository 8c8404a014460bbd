// The program's log, from the first message to the last.
#pragma once

#include "desktop/core/logger.h"

namespace halvorune::desktop {

struct Logging {
    Logging() { install_logger(logger); }

    LogStore store;
    Redactor redactor;
    Logger logger{store, redactor, {}};
};

}  // namespace halvorune::desktop
