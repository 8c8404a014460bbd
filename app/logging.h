// The program's log, from the first message to the last.
#pragma once

#include <memory>

#include "desktop/core/logger.h"

namespace halvorune::desktop {

struct Logging {
    Logging() { install_logger(logger); }

    const std::shared_ptr<LogStore> store = std::make_shared<LogStore>();
    Redactor redactor;
    Logger logger{*store, redactor, {}};
};

}  // namespace halvorune::desktop
