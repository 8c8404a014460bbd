// Keeps one capture source delivering: opens it, tries again when that fails or the source breaks, and
// closes it. A driver can hang in either step, so both run on threads that may be left behind. It lives on
// the engine's worker.
#pragma once

#include <future>
#include <memory>
#include <optional>

#include "base/log_function.h"
#include "media/capture/capture_source.h"
#include "media/engine/worker.h"

namespace halvorune::media {

class SourceKeeper {
public:
    struct Options {
        SourceSpec spec;
        SourceFactory make_source;
        std::chrono::milliseconds timeout{};
        LogFunction log;
        std::function<void(const Mode&)> on_open;  // On the worker, before the first frame.
        CaptureSource::FrameCallback on_frame;     // On the source's thread.
    };

    SourceKeeper(const Worker& worker, Options options);
    // No frame is delivered once this has begun. Waits for the source to close, but only until the time-out.
    ~SourceKeeper();

    void tick();

    bool is_open() const { return source_ != nullptr; }
    // Empty while all is well, and during the first attempt.
    const std::string& error() const { return error_; }

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Opened {
        std::unique_ptr<CaptureSource> source;
        std::string error;
    };
    struct Gate;

    static Opened open(const SourceFactory& make_source, const SourceSpec& spec);
    void begin_opening();
    void check_opening();
    void check_source();
    void close();
    void set_error(std::string error);

    const Options options_;
    const Worker::Scope scope_;
    std::future<Opened> opening_;
    std::unique_ptr<CaptureSource> source_;
    std::shared_ptr<Gate> gate_;
    TimePoint deadline_;  // Of the present step: the opening, the patience with a broken source, the retry.
    std::string error_;
};

}  // namespace halvorune::media
