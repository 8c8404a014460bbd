// A model of a narrow, lossy link with a queue in front of it. It owns no clock, socket or lock.
#pragma once

#include <cstdint>
#include <optional>
#include <random>

#include "stage/relay/relay.h"

namespace halvorune::stage {

class Link {
public:
    // What is already queued keeps its time.
    void reshape(const LinkShape& shape);

    // When a datagram that enters now comes out, or nothing when it is dropped. Order is kept.
    std::optional<std::int64_t> carry(std::size_t bytes, std::int64_t now);

    std::int64_t backlog_ns(std::int64_t now) const { return std::max<std::int64_t>(free_at_ - now, 0); }
    const LinkShape& shape() const { return shape_; }

private:
    LinkShape shape_;
    std::mt19937 random_{shape_.seed};
    std::int64_t free_at_ = 0;
};

}  // namespace halvorune::stage
