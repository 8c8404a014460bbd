// Accounts for what one sender's frames look like on arrival: one receive report for each, in order. It owns
// no clock, socket or lock.
#pragma once

#include <bitset>
#include <functional>
#include <optional>

#include "media/transport/wire/fragment.h"
#include "media/transport/wire/messages.h"

namespace halvorune::stage {

class UplinkMeter {
public:
    using Send = std::function<void(const media::ReceiveReport&)>;

    // Reports the frame before when this one begins, and this one when it is whole.
    void on_fragment(const media::Fragment& fragment, std::int64_t arrival_ns, const Send& send);

    // Reports a frame of which nothing more has come for 50 ms.
    void on_time(std::int64_t now, const Send& send);
    std::int64_t next_due() const;

    // Of video and parity, in the last whole second.
    double bitrate(std::int64_t now) const;

private:
    bool is_behind(const media::FragmentHeader& header) const;
    void finish(const Send& send);
    void count_bytes(std::size_t bytes, std::int64_t now);

    std::optional<media::FragmentHeader> newest_;
    std::optional<media::ReceiveReport> open_;  // Of the newest frame, until it is sent.
    std::bitset<media::data_fragment_count(media::max_frame_size)> seen_;

    std::int64_t second_ = 0;
    std::size_t bytes_this_second_ = 0;
    std::size_t bytes_last_second_ = 0;
};

}  // namespace halvorune::stage
