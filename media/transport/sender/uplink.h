// Everything between an encoded frame and the socket of the current path: fragments, padding probes, and what
// the relay's reports teach about the link. Not thread-safe.
#pragma once

#include "media/transport/key_frame_throttle.h"
#include "media/transport/path/relay_path.h"
#include "media/transport/sample_window.h"
#include "media/transport/sender/fragmenter.h"
#include "media/transport/sender/probe_planner.h"
#include "media/transport/sender_transport.h"

namespace halvorune::media {

class Uplink {
public:
    Uplink(const SenderTransportConfig& config, std::int64_t now);

    void set_bounds(int min, int max, std::int64_t now);
    void on_path_switched(bool to_another_relay, std::int64_t now);

    // Whether `send` takes the frame: it holds 1 to `max_frame_size` bytes.
    static bool accepts(const EncodedFrame& frame);

    // False when nothing was sent. No probes follow while a new path waits to take over or a key frame is
    // about to be sent, or has just been: the link stays clear for its burst.
    bool send(const EncodedFrame& frame, RelayPath& path, bool path_pending,
              const KeyFrameThrottle& key_frames);

    // Gives the new target bit rate, when the report changes it.
    std::optional<int> on_report(const ReceiveReport& report, std::int64_t now);

    // All but what the path itself knows.
    SenderTransportStats stats(std::int64_t now) const;

private:
    void send_probes(FragmentHeader header, std::size_t count, RelayPath& path);

    bool probing_;
    Fragmenter fragmenter_;
    RateController rate_;
    ProbePlanner planner_;
    FrameTable<std::int64_t> relay_capture_times_;
    SampleWindow relay_latency_;
    std::uint64_t frames_sent_ = 0;
    std::uint64_t datagrams_sent_ = 0;
    std::uint64_t bytes_sent_ = 0;
};

}  // namespace halvorune::media
