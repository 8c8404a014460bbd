// The one interface behind which cameras, the test pattern and video files deliver NV12 frames.
//
// One controlling thread at a time calls `open`, `start`, `stop` and `mode`. Any thread may call `trouble`,
// `error` and `counters`. The frame callback runs on the source's own thread and must not destroy the source.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "media/capture/video_frame.h"

namespace halvorune::media {

// A number of 0 or less asks for nothing.
struct SourceSpec {
    std::string uri;  // "pattern:[WxH[@N[/D]]]", "file:PATH" or "mf:STABLE-ID".
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t fps_num = 0;
    std::int32_t fps_den = 1;

    bool operator==(const SourceSpec&) const = default;
};

struct Mode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t fps_num = 0;
    std::int32_t fps_den = 1;
    PixelFormat format = PixelFormat::nv12;

    bool operator==(const Mode&) const = default;
};

enum class Trouble : std::uint8_t { failing = 0, unplugged = 1 };

// Counted since the source was made.
struct SourceCounters {
    std::uint64_t delivered = 0;
    std::uint64_t dropped = 0;   // Consumers held every buffer of the pool.
    std::uint64_t lost = 0;      // Skipped for being late, or missed by the device.
    std::uint64_t restarts = 0;  // Passes of a file after the first.
};

class CaptureSource {
public:
    using FrameCallback = std::function<void(VideoFrame)>;

    virtual ~CaptureSource() = default;

    // Stops any delivery and prepares for `spec`. False leaves the reason in `error`.
    virtual bool open(const SourceSpec& spec) = 0;
    // Does nothing unless the source is open.
    virtual void start(FrameCallback on_frame) = 0;
    // No callback begins after this has returned. The source stays open.
    virtual void stop() = 0;

    // As chosen by the last successful `open`.
    virtual Mode mode() const = 0;
    virtual std::optional<Trouble> trouble() const = 0;
    virtual std::string error() const = 0;
    virtual SourceCounters counters() const { return {}; }
};

using SourceFactory = std::function<std::unique_ptr<CaptureSource>(const SourceSpec&)>;

// An unopened source for the schemes "pattern" and "file"; null for any other.
std::unique_ptr<CaptureSource> make_source(const SourceSpec& spec);

struct UriParts {
    std::string scheme;
    std::string rest;
};

// Nothing unless the text starts with lower-case letters or digits and a colon.
std::optional<UriParts> split_uri(std::string_view uri);

// "1280x720@50" or "1920x1080@30000/1001".
std::string format_mode(const Mode& mode);

// The mode with whatever `spec` asks for laid over it.
Mode apply_request(Mode mode, const SourceSpec& spec);

}  // namespace halvorune::media
