#include "media/transport/path/path_requests.h"

#include "base/clock.h"
#include "media/transport/wire/time_arithmetic.h"

namespace halvorune::media {
namespace {

constexpr std::int64_t retry_interval_ns = to_ns(std::chrono::seconds(1));

}  // namespace

void PathRequests::push(TicketBundle bundle, const MediaKey& key) {
    const std::scoped_lock lock(mutex_);
    if (retry_at_) queue_.clear();
    retry_at_.reset();
    queue_.push_back({std::move(bundle), key, generation_});
}

void PathRequests::cancel_all() {
    const std::scoped_lock lock(mutex_);
    queue_.clear();
    retry_at_.reset();
    ++generation_;
}

std::int64_t PathRequests::next_due() const {
    const std::scoped_lock lock(mutex_);
    return queue_.empty() ? never : retry_at_.value_or(0);
}

std::optional<PathRequest> PathRequests::take(std::int64_t now) {
    const std::scoped_lock lock(mutex_);
    if (queue_.empty() || retry_at_ > now) return std::nullopt;
    retry_at_.reset();
    PathRequest request = std::move(queue_.front());
    queue_.pop_front();
    return request;
}

void PathRequests::open_due(std::int64_t now, const std::function<void(PathRequest&)>& open) {
    while (auto request = take(now)) {
        PathRequest kept = *request;  // `open` may move from its request.
        try {
            open(*request);
        } catch (...) {
            retry_later(std::move(kept), now);
            throw;
        }
    }
}

void PathRequests::retry_later(PathRequest request, std::int64_t now) {
    const std::scoped_lock lock(mutex_);
    if (request.generation != generation_ || !queue_.empty()) return;
    queue_.push_back(std::move(request));
    retry_at_ = now + retry_interval_ns;
}

}  // namespace halvorune::media
