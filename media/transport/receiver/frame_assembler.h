// Collects opened fragments into frames, and hands out each frame once and in order, from a key frame on.
// It waits for no timer: a frame is given up when a newer one completes or needs its room. Not thread-safe.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "media/transport/wire/fragment.h"

namespace halvorune::media {

struct AssembledFrame {
    FragmentHeader header;
    std::vector<std::uint8_t> data;
    bool follows_loss = false;  // Since the frame before. A short run of frames can vanish unnoticed.
};

class FrameAssembler {
public:
    static constexpr std::size_t max_pending_frames = 16;
    static constexpr std::size_t max_bytes_held = 8 * 1024 * 1024;

    explicit FrameAssembler(std::uint32_t stream_id) : stream_id_(stream_id) {}

    // Gives the frame that this fragment completes.
    std::optional<AssembledFrame> add_fragment(const FragmentHeader& header, ByteView plaintext);

    // From a loss that the decoder could not notice by itself, until a key frame is handed out.
    bool needs_key_frame() const { return needs_key_frame_; }

    std::uint64_t frames_delivered() const { return frames_delivered_; }
    std::uint64_t frames_lost() const { return frames_lost_; }
    std::uint64_t fragments_recovered() const { return fragments_recovered_; }

private:
    struct PendingFrame {
        explicit PendingFrame(const FragmentHeader& first);

        // False for a duplicate, and for a fragment that contradicts the first.
        bool store(const FragmentHeader& fragment, ByteView plaintext);

        FragmentHeader header;
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> parity;
        std::vector<bool> received;
        std::size_t data_received = 0;
        std::size_t parity_received = 0;
    };

    bool is_usable(const FragmentHeader& header, ByteView plaintext) const;
    bool enter_epoch(std::uint32_t epoch);
    PendingFrame* find_or_add(const FragmentHeader& header);
    bool try_complete(PendingFrame& frame);
    std::optional<AssembledFrame> hand_out(std::uint32_t frame_count);
    PendingFrame take_oldest();
    void give_up_oldest();

    std::uint32_t stream_id_;
    std::map<std::uint32_t, PendingFrame> pending_;  // By frame count.
    std::size_t bytes_held_ = 0;
    std::optional<std::uint32_t> epoch_;
    std::deque<std::uint32_t> earlier_epochs_;
    std::optional<std::uint32_t> last_completed_;
    bool key_frame_seen_ = false;
    bool needs_key_frame_ = false;

    std::uint64_t frames_delivered_ = 0;
    std::uint64_t frames_lost_ = 0;
    std::uint64_t frames_lost_reported_ = 0;  // Through `follows_loss`.
    std::uint64_t fragments_recovered_ = 0;
};

}  // namespace halvorune::media
