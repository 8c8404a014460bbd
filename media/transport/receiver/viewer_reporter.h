// Measures glass-to-glass latency, and makes the report that a viewer sends the relay every 2 s. It owns no
// clock or socket. Thread-safe: the presenter's thread tells it of pictures shown.
#pragma once

#include <mutex>

#include "media/transport/frame_table.h"
#include "media/transport/receiver_transport.h"
#include "media/transport/sample_window.h"
#include "media/transport/wire/messages.h"

namespace halvorune::media {

class ViewerReporter {
public:
    // For a new path. The sequence of reports goes on.
    void restart(std::int64_t now);

    // `local_capture_ns` is 0 when it is unknown.
    void frame_delivered(std::uint64_t frame_count, std::int64_t local_capture_ns);
    void frame_shown(std::uint64_t frame_count, std::int64_t shown_ns);
    void set_hardware_decoding(bool hardware);

    Latencies latencies(std::int64_t now) const;

    std::int64_t next_due() const;

    // Covers what has happened since the last one.
    ViewerReport take_report(std::uint32_t stream_id, const ReceiverStats& totals, std::int64_t now);

private:
    mutable std::mutex mutex_;
    FrameTable<std::int64_t> capture_times_;
    SampleWindow latency_;
    std::uint64_t frames_shown_ = 0;
    bool hardware_decoding_ = false;
    std::uint32_t sequence_ = 0;
    std::int64_t last_report_at_ = 0;
    ReceiverStats reported_;
};

}  // namespace halvorune::media
