/*
 * Passes FFmpeg's messages to the newest route's log function through one mutex-guarded pointer.
 * The mutex is held during delivery, so a log function must not make or destroy a route.
 */
#include "desktop/services/ffmpeg_log_route.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace halvorune::desktop {
namespace {

struct Destination {
    std::mutex mutex;
    const LogFunction* log = nullptr;
};

// Never destroyed: FFmpeg may log from a detached thread during exit.
Destination& destination() {
    static auto* const instance = new Destination;
    return *instance;
}

void on_ffmpeg_message(void* context, int level, const char* format, va_list arguments) {
    if (level > av_log_get_level()) return;
    // A line may arrive in several calls, so each thread remembers whether its next piece starts
    // one and gets the prefix.
    thread_local int at_line_start = 1;
    char buffer[1024] = {};
    av_log_format_line2(context, level, format, arguments, buffer, sizeof buffer, &at_line_start);
    std::string line(buffer);
    // For nothing but line breaks the search gives npos, and npos + 1 is 0, so the whole text
    // goes.
    line.erase(line.find_last_not_of("\r\n") + 1);
    if (line.empty()) return;

    const std::scoped_lock lock(destination().mutex);
    if (destination().log) (*destination().log)(line);
}

}  // namespace

FfmpegLogRoute::FfmpegLogRoute(LogFunction log) : log_(std::move(log)) {
    const std::scoped_lock lock(destination().mutex);
    destination().log = &log_;
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(on_ffmpeg_message);
}

FfmpegLogRoute::~FfmpegLogRoute() {
    const std::scoped_lock lock(destination().mutex);
    // A newer route may have taken over, and its pointer must stay.
    if (destination().log == &log_) destination().log = nullptr;
}

}  // namespace halvorune::desktop
