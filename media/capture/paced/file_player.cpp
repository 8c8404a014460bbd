#include "media/capture/paced/file_player.h"

#include <algorithm>

#include "base/clock.h"

namespace halvorune::media::capture {
namespace {

constexpr std::size_t most_queued = 4;
constexpr std::int64_t least_margin_ns = to_ns(std::chrono::milliseconds(2));

}  // namespace

bool FilePlayer::open() {
    QueuedFrame first;
    input_ = FileInput::open(path_, first, last_error_);
    if (!input_) return false;

    last_error_.clear();
    first.first_of_pass = opened_before_;
    opened_before_ = true;
    queue_.push_back(std::move(first));
    return true;
}

void FilePlayer::fill(std::size_t minimum, std::int64_t deadline_ns) {
    while (input_ && queue_.size() < most_queued &&
           (queue_.size() < minimum || has_time_before(deadline_ns))) {
        QueuedFrame slot;
        const std::int64_t start_ns = steady_now_ns();
        const DecodeStep step = input_->next_frame(slot, last_error_);
        // The estimate jumps to a slow step at once, and forgets it slowly.
        decode_cost_ns_ = std::max(steady_now_ns() - start_ns, decode_cost_ns_ - decode_cost_ns_ / 8);

        switch (step) {
            case DecodeStep::frame: queue_.push_back(std::move(slot)); break;
            case DecodeStep::again: break;
            case DecodeStep::reopen: open(); break;
            case DecodeStep::failed: input_.reset(); break;
        }
    }
}

bool FilePlayer::has_time_before(std::int64_t deadline_ns) const {
    return steady_now_ns() + std::max(2 * decode_cost_ns_, least_margin_ns) <= deadline_ns;
}

QueuedFrame FilePlayer::take() {
    QueuedFrame oldest = std::move(queue_.front());
    queue_.pop_front();
    return oldest;
}

}  // namespace halvorune::media::capture
