// The paths that a transport has been asked for and its network thread has yet to open. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "media/transport/ticket_bundle.h"

namespace halvorune::media {

struct PathRequest {
    TicketBundle bundle;
    MediaKey key;
    std::uint64_t generation = 0;
};

class PathRequests {
public:
    // Also drops a request that waits to be tried again: an unreachable relay must not hold up later tickets.
    void push(TicketBundle bundle, const MediaKey& key);

    // Drops every request, and makes those already taken stale by raising the generation.
    void cancel_all();
    std::uint64_t generation() const { return generation_; }

    // When `take` next gives a request, or `never`.
    std::int64_t next_due() const;
    std::optional<PathRequest> take(std::int64_t now);

    // For a request whose path could not be opened: due again in a second, unless it is stale or superseded.
    void retry_later(PathRequest request, std::int64_t now);

    // Takes each request that is due and gives it to `open`. When `open` throws, the request is tried again
    // later and the exception goes on: the turn is lost, but not the ticket.
    void open_due(std::int64_t now, const std::function<void(PathRequest&)>& open);

private:
    mutable std::mutex mutex_;
    std::deque<PathRequest> queue_;
    std::optional<std::int64_t> retry_at_;  // Set while the queue holds one failed request and nothing else.
    std::atomic<std::uint64_t> generation_ = 0;
};

}  // namespace halvorune::media
