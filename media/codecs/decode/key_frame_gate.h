// Decides which access units may be decoded. After a lost reference picture every picture would be damaged
// until the next key frame, so the gate drops them instead. It owns no clock. One thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "media/codecs/h264/headers.h"

namespace halvorune::media {

class KeyFrameGate {
public:
    enum class Admission : std::uint8_t {
        admitted,
        resumed,  // Admitted, as the first after a loss of sync.
        dropped,
    };

    explicit KeyFrameGate(std::chrono::milliseconds request_interval) : interval_(request_interval) {}

    // `key` is the transport's flag.
    Admission admit(const AccessUnitInfo& info, bool key);
    void lose_sync() { in_sync_ = false; }
    bool in_sync() const { return in_sync_; }

    // Whether to ask for a key frame now: at once after a loss of sync, then once every interval.
    bool request_due(std::int64_t now_ns);

private:
    bool follows_on(const AccessUnitInfo& info) const;

    std::chrono::nanoseconds interval_;
    bool in_sync_ = false;
    std::optional<std::uint32_t> reference_frame_num_;  // Of the last reference picture admitted.
    std::optional<std::int64_t> last_request_ns_;
};

}  // namespace halvorune::media
