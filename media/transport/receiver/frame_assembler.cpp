#include "media/transport/receiver/frame_assembler.h"

#include <utility>

#include "media/transport/parity/reed_solomon.h"

namespace halvorune::media {
namespace {

constexpr std::size_t max_earlier_epochs = 4;

// The decoder finds losses by H.264's frame_num, which may wrap after 16 frames and may repeat. Shorter gaps
// are left to it, because here they look like the counts that padding and other senders take.
constexpr std::uint32_t shortest_hidden_gap = 15;

// A slot and a bit for each fragment.
std::size_t bytes_to_hold(const FragmentHeader& header) {
    return header.fragment_count() * fragment_payload_size + (header.fragment_count() + 7) / 8;
}

bool describe_same_frame(const FragmentHeader& a, const FragmentHeader& b) {
    return a.k == b.k && a.m == b.m && a.frame_size == b.frame_size && a.flags == b.flags &&
           a.capture_ns == b.capture_ns && a.key_id == b.key_id;
}

}  // namespace

FrameAssembler::PendingFrame::PendingFrame(const FragmentHeader& first)
    : header(first),
      data(first.k * fragment_payload_size),
      parity(first.m * fragment_payload_size),
      received(first.fragment_count()) {}

bool FrameAssembler::PendingFrame::store(const FragmentHeader& fragment, ByteView plaintext) {
    if (!describe_same_frame(header, fragment) || received[fragment.index]) return false;
    received[fragment.index] = true;
    if (fragment.index < header.k) {
        std::ranges::copy(plaintext, &data[fragment.index * fragment_payload_size]);
        ++data_received;
    } else {
        std::ranges::copy(plaintext, &parity[(fragment.index - header.k) * fragment_payload_size]);
        ++parity_received;
    }
    return true;
}

std::optional<AssembledFrame> FrameAssembler::add_fragment(const FragmentHeader& header, ByteView plaintext) {
    if (!is_usable(header, plaintext) || !enter_epoch(header.epoch)) return std::nullopt;
    if (last_completed_ && header.frame_count <= *last_completed_) return std::nullopt;

    PendingFrame* const frame = find_or_add(header);
    if (!frame || !frame->store(header, plaintext) || !try_complete(*frame)) return std::nullopt;
    return hand_out(header.frame_count);
}

bool FrameAssembler::is_usable(const FragmentHeader& header, ByteView plaintext) const {
    return header.stream_id == stream_id_ && fragment_header_valid(header) && !header.is_padding() &&
           plaintext.size() == fragment_payload_length(header);
}

// A new epoch is a sender that has started again, with counts of its own. False for one that has been left.
bool FrameAssembler::enter_epoch(std::uint32_t epoch) {
    if (epoch_ == epoch) return true;
    if (std::ranges::count(earlier_epochs_, epoch) > 0) return false;

    if (epoch_) earlier_epochs_.push_front(*epoch_);
    if (earlier_epochs_.size() > max_earlier_epochs) earlier_epochs_.pop_back();
    epoch_ = epoch;
    while (!pending_.empty()) give_up_oldest();
    last_completed_.reset();
    key_frame_seen_ = false;
    return true;
}

// Null when only newer frames could make room.
FrameAssembler::PendingFrame* FrameAssembler::find_or_add(const FragmentHeader& header) {
    if (const auto found = pending_.find(header.frame_count); found != pending_.end()) return &found->second;

    const std::size_t size = bytes_to_hold(header);
    while (!pending_.empty() &&
           (pending_.size() == max_pending_frames || bytes_held_ + size > max_bytes_held)) {
        if (pending_.begin()->first > header.frame_count) {
            ++frames_lost_;
            return nullptr;
        }
        give_up_oldest();
    }
    PendingFrame& frame = pending_.try_emplace(header.frame_count, header).first->second;
    bytes_held_ += size;
    return &frame;
}

bool FrameAssembler::try_complete(PendingFrame& frame) {
    const std::size_t missing = frame.header.k - frame.data_received;
    if (missing == 0) return true;
    if (frame.parity_received < missing) return false;
    if (!recover_fragments(frame.data, frame.parity, frame.received, fragment_payload_size)) return false;
    fragments_recovered_ += missing;
    return true;
}

std::optional<AssembledFrame> FrameAssembler::hand_out(std::uint32_t frame_count) {
    while (pending_.begin()->first != frame_count) give_up_oldest();
    PendingFrame frame = take_oldest();
    const std::uint32_t gap = last_completed_ ? frame_count - *last_completed_ - 1 : 0;
    const bool after_outage = gap >= shortest_hidden_gap;
    const bool gave_up = std::exchange(frames_lost_reported_, frames_lost_) != frames_lost_;
    last_completed_ = frame_count;

    if (frame.header.is_key_frame()) {
        key_frame_seen_ = true;
        needs_key_frame_ = false;
    } else if (!key_frame_seen_ || after_outage) {
        needs_key_frame_ = true;
    }
    if (!key_frame_seen_) return std::nullopt;
    ++frames_delivered_;
    frame.data.resize(frame.header.frame_size);
    return AssembledFrame{frame.header, std::move(frame.data), after_outage || gave_up};
}

FrameAssembler::PendingFrame FrameAssembler::take_oldest() {
    auto node = pending_.extract(pending_.begin());
    bytes_held_ -= bytes_to_hold(node.mapped().header);
    return std::move(node.mapped());
}

void FrameAssembler::give_up_oldest() {
    take_oldest();
    ++frames_lost_;
}

}  // namespace halvorune::media
