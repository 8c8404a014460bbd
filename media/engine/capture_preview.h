// Shows a capture source on a presenter without sending it anywhere. Any thread may call it, and every
// operation returns at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/log_function.h"
#include "media/capture/capture_source.h"

namespace halvorune::media {

class Presenter;

class CapturePreview {
public:
    virtual ~CapturePreview() = default;

    // The newest request wins. False when the preview is not running.
    virtual bool open(const std::string& uri) = 0;
    // `done` runs on the preview's thread once the source is free for someone else to open.
    virtual void close(std::function<void()> done) = 0;
    void close() { close(nullptr); }

    virtual std::uint64_t frames_received() const = 0;  // Since the preview was made.
    virtual double frames_per_second() const = 0;       // Of the source open now, on the frames' own times.
    virtual std::uint32_t height() const = 0;           // 0 while no source is open.
    virtual std::string last_error() const = 0;         // Empty again once frames flow.
};

// The presenter outlives the preview.
std::unique_ptr<CapturePreview> make_capture_preview(Presenter& presenter, SourceFactory make_source,
                                                     LogFunction log,
                                                     std::chrono::milliseconds source_timeout);

}  // namespace halvorune::media
