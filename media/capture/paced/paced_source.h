// A source that makes its own pictures and delivers one per frame interval. When it is late it skips
// slots rather than catching up in a burst.
#pragma once

#include "media/capture/frame_pool.h"
#include "media/capture/paced/pacer.h"
#include "media/capture/threaded_source.h"

namespace halvorune::media::capture {

class PacedSource : public ThreadedSource {
public:
    explicit PacedSource(int pool_size) : pool_size_(pool_size) {}

protected:
    static bool within_size_limit(const Mode& mode);

    // Checks the URI and chooses the mode, or fills `error`.
    virtual bool open_content(const SourceSpec& spec, Mode& mode, std::string& error) = 0;
    // Makes the picture of a slot; the buffer is null when the pool had none free. False when there is no
    // picture now, after having waited a while. On the delivery thread.
    virtual bool produce(Nv12Buffer* buffer, std::uint64_t sequence, std::int64_t due_ns) = 0;
    // The last touch, once the frame's final sequence number is known. On the delivery thread.
    virtual void hook(Nv12Buffer& /*buffer*/, std::uint64_t /*sequence*/) {}

    Pacer& pacer() { return pacer_; }

private:
    bool prepare(const SourceSpec& spec, std::string& error) final;
    void before_run() final;
    void run() final;
    void request_stop() final { pacer_.request_stop(); }

    void deliver_frames();

    int pool_size_;
    std::shared_ptr<FramePool> pool_;
    Pacer pacer_;
    std::uint64_t next_sequence_ = 0;
};

}  // namespace halvorune::media::capture
