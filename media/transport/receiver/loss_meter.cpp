#include "media/transport/receiver/loss_meter.h"

#include <utility>

namespace halvorune::media {
namespace {

constexpr std::int32_t frames_still_arriving = 8;

std::int32_t frames_between(std::uint32_t from, std::uint32_t to) {
    return static_cast<std::int32_t>(to - from);
}

}  // namespace

void LossMeter::note_fragment(const FragmentHeader& header) {
    if (!enter_epoch(header.epoch)) return;

    Slot& slot = slots_[header.frame_count % slots_.size()];
    if (slot && slot->frame_count != header.frame_count) {
        if (frames_between(slot->frame_count, header.frame_count) < 0) return;
        close(slot);
    }
    if (!slot) slot = OpenFrame{.frame_count = header.frame_count, .expected = header.fragment_count()};
    ++slot->received;
    newest_ = std::max(newest_, header.frame_count);
}

std::uint32_t LossMeter::take_interval_loss() {
    for (Slot& slot : slots_) {
        if (slot && frames_between(slot->frame_count, newest_) >= frames_still_arriving) close(slot);
    }
    const Sums before = std::exchange(reported_, total_);
    const std::uint64_t expected = total_.expected - before.expected;
    const std::uint64_t missing = total_.missing - before.missing;
    return expected == 0 ? 0 : static_cast<std::uint32_t>(missing * 1'000'000 / expected);
}

// False for a straggler from the epoch before.
bool LossMeter::enter_epoch(std::uint32_t epoch) {
    if (epoch_ == epoch) return true;
    if (previous_epoch_ == epoch) return false;
    for (Slot& slot : slots_) close(slot);
    previous_epoch_ = std::exchange(epoch_, epoch);
    newest_ = 0;
    return true;
}

void LossMeter::close(Slot& slot) {
    if (!slot) return;
    total_.expected += slot->expected;
    total_.missing += slot->expected - std::min(slot->received, slot->expected);
    slot.reset();
}

}  // namespace halvorune::media
