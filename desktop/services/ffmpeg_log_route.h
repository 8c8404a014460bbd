// Sends FFmpeg's warnings and errors to a log function, for as long as the route lives. FFmpeg has one log
// for the whole process, so the newest route takes it over.
#pragma once

#include "base/log_function.h"

namespace halvorune::desktop {

class FfmpegLogRoute {
public:
    explicit FfmpegLogRoute(LogFunction log);
    // Waits for a line that is being delivered.
    ~FfmpegLogRoute();
    FfmpegLogRoute(const FfmpegLogRoute&) = delete;
    FfmpegLogRoute& operator=(const FfmpegLogRoute&) = delete;

private:
    const LogFunction log_;
};

}  // namespace halvorune::desktop
