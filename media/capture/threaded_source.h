// What all sources share: the states closed, open and running, the delivery thread, and the trouble, error
// text and counters that any thread may read.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "media/capture/capture_source.h"

namespace halvorune::media::capture {

// The most derived class calls `stop` in its destructor, while what `run` uses is still there.
class ThreadedSource : public CaptureSource {
public:
    bool open(const SourceSpec& spec) final;
    void start(FrameCallback on_frame) final;
    void stop() final;

    Mode mode() const final;
    std::optional<Trouble> trouble() const final;
    std::string error() const final;
    SourceCounters counters() const final;

protected:
    // Lets go of what the last call prepared. Calls `set_mode` on success, else fills `error`; may throw.
    virtual bool prepare(const SourceSpec& spec, std::string& error) = 0;
    // On the controlling thread, just before the delivery thread begins. Undoes `request_stop`.
    virtual void before_run() = 0;
    // The delivery thread. Throws nothing.
    virtual void run() = 0;
    // Makes `run` return soon. On the controlling thread or the delivery thread.
    virtual void request_stop() = 0;

    void set_mode(const Mode& mode);
    void set_trouble(Trouble trouble);
    void set_trouble(Trouble trouble, std::string error);
    // Clears the error text too, unless there was no trouble.
    void clear_trouble();
    void set_error(std::string error);

    void deliver(VideoFrame frame);
    void count_dropped() { ++dropped_; }
    void count_lost(std::uint64_t frames) { lost_ += frames; }
    void count_restart() { ++restarts_; }

private:
    bool called_from_callback() const;

    mutable std::mutex mutex_;
    Mode mode_;
    std::optional<Trouble> trouble_;
    std::string error_;

    std::atomic<std::uint64_t> delivered_ = 0;
    std::atomic<std::uint64_t> dropped_ = 0;
    std::atomic<std::uint64_t> lost_ = 0;
    std::atomic<std::uint64_t> restarts_ = 0;

    bool opened_ = false;
    FrameCallback on_frame_;
    std::thread thread_;
};

}  // namespace halvorune::media::capture
