#include "media/engine/sender_assessor.h"

#include <chrono>

#include "base/clock.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;

constexpr auto no_video_after = 1s;
constexpr auto relay_lost_after = 2s;
constexpr auto uplink_weak_after = 3s;
// The end of a Broadcast and a relay's restart both begin with a refusal that mends itself.
constexpr auto refused_after = 1s;

SenderStatus problem(std::string detail) {
    return {SenderState::problem, std::move(detail)};
}

}  // namespace

SenderStatus SenderAssessor::assess(const SenderFacts& facts, std::int64_t now_ns) {
    const auto longer_ago_than = [&](std::optional<std::int64_t> then_ns, std::chrono::nanoseconds limit) {
        return then_ns && now_ns - *then_ns > to_ns(limit);
    };

    // A still picture encodes far below its target too, so the transport has to agree.
    if (!facts.weak_uplink || facts.uplink_bps >= facts.target_bps / 2) {
        weak_since_ns_.reset();
    } else if (!weak_since_ns_) {
        weak_since_ns_ = now_ns;
    }

    if (!facts.source_error.empty()) return problem("source: " + facts.source_error);
    if (longer_ago_than(facts.last_frame_ns, no_video_after)) return problem("no_video");
    if (!facts.encoder_error.empty()) return problem("encoder: " + facts.encoder_error);

    const std::string ticket_trouble = facts.ticket_error.empty() ? "" : "ticket: " + facts.ticket_error;
    if (!ticket_trouble.empty() && !facts.ticket_is_being_retried) return problem(ticket_trouble);
    if (facts.refusal && longer_ago_than(facts.refusal->since_ns, refused_after)) {
        return problem(std::string(verdict_name(facts.refusal->code)));
    }
    if (longer_ago_than(facts.last_answer_ns, relay_lost_after)) return problem("relay_lost");
    if (!facts.admitted_on) return {SenderState::connecting, ticket_trouble};
    if (longer_ago_than(weak_since_ns_, uplink_weak_after)) return problem("uplink_weak");
    return {facts.admitted_on->broadcast ? SenderState::live : SenderState::ready};
}

}  // namespace halvorune::media
