// One opened capture device: the seam between the device source and the platform's capture code. One
// thread at a time drives it; any thread may call `wake`.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "media/capture/capture_source.h"

namespace halvorune::media::capture::device {

struct FrameStamp {
    std::int64_t capture_time = 0;  // Steady-clock nanoseconds.
    std::uint64_t lost = 0;         // Since the frame before.
};

enum class WaitResult : std::uint8_t {
    frame,  // `take_frame` may follow.
    woken,
    nothing,
    format_changed,  // After this and the next two, the session is good only for closing.
    gone,
    failed,
};

enum class TakeResult : std::uint8_t {
    filled,
    no_buffer,
    nothing,  // The sample was no picture; it counts as lost with the next frame.
};

class DeviceSession {
public:
    virtual ~DeviceSession() = default;

    virtual bool open(const std::string& address, std::string& error) = 0;
    virtual std::vector<Mode> modes() = 0;
    // Sets one of `modes`, and gives the mode in which frames will really come.
    virtual bool configure(const Mode& wanted, Mode& actual, std::string& error) = 0;
    // Frames captured before `since_ns` are passed over. May be called again to move that line.
    virtual bool start(std::int64_t since_ns, std::string& error) = 0;
    virtual WaitResult wait(std::chrono::milliseconds timeout, FrameStamp& stamp) = 0;
    // Everything but the sequence number.
    virtual TakeResult take_frame(VideoFrame& frame) = 0;
    virtual void close() = 0;

    // Of the last failure that `wait` reported.
    virtual std::string error_text() = 0;
    // The pixel formats that it takes, for a message.
    virtual std::string_view formats() = 0;

    // Ends the current or the next `wait` or `wait_wake`.
    virtual void wake() = 0;
    // Tells whether it was woken.
    virtual bool wait_wake(std::chrono::milliseconds timeout) = 0;
    virtual void clear_wake() = 0;
};

}  // namespace halvorune::media::capture::device
