#include "stage/relay/link.h"

#include "base/clock.h"

namespace halvorune::stage {

void Link::reshape(const LinkShape& shape) {
    shape_ = shape;
    random_.seed(shape.seed);
}

std::optional<std::int64_t> Link::carry(std::size_t bytes, std::int64_t now) {
    if (shape_.loss > 0 && std::bernoulli_distribution(std::min(shape_.loss, 1.0))(random_))
        return std::nullopt;
    if (backlog_ns(now) > to_ns(shape_.queue)) return std::nullopt;

    free_at_ = std::max(free_at_, now);
    if (shape_.rate_bps > 0) {
        free_at_ += static_cast<std::int64_t>(bytes) * 8 * to_ns(std::chrono::seconds(1)) / shape_.rate_bps;
    }
    return free_at_;
}

}  // namespace halvorune::stage
