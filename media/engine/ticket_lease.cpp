#include "media/engine/ticket_lease.h"

#include <algorithm>
#include <utility>

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds first_spacing = 1s;
constexpr std::chrono::nanoseconds longest_spacing = 30s;

// After any other refusal the transport presents the same ticket again.
bool is_final(VerdictCode code) {
    using enum VerdictCode;
    return code == bad_ticket || code == expired || code == wrong_stream || code == revoked ||
           code == wrong_socket;
}

}  // namespace

bool is_retryable(TicketError error) {
    return error == TicketError::unreachable || error == TicketError::not_signed_in;
}

TicketLease::TicketLease(TicketProvider& provider, StreamRef stream, const Worker& worker, const Clock& clock,
                         Listener listener)
    : provider_(provider),
      stream_(std::move(stream)),
      clock_(clock),
      listener_(std::move(listener)),
      scope_(worker),
      // Listening comes first, or the retry after a failed fetch could go unheard.
      updates_(provider_.on_update(stream_, make_callback())) {
    fetch();
}

void TicketLease::reject() {
    want_new_ticket();
}

void TicketLease::on_verdict(VerdictCode code) {
    const bool was_refused = std::exchange(refused_, is_final(code));
    if (refused_) {
        want_new_ticket();
        tick();
    } else if (code == VerdictCode::ok) {
        spacing_ = 0s;
        if (was_refused) fetch_at_ns_.reset();
    }
}

void TicketLease::tick() {
    if (!fetch_at_ns_ || clock_.now() < *fetch_at_ns_) return;
    spacing_ = std::clamp(2 * spacing_, first_spacing, longest_spacing);
    fetch();
}

TicketProvider::Callback TicketLease::make_callback() {
    return [this, poster = scope_.poster()](TicketResult result) {
        poster.post([this, result = std::move(result)] { on_result(result); });
    };
}

void TicketLease::on_result(const TicketResult& result) {
    fetch_at_ns_.reset();
    if (result.ok()) {
        if (std::exchange(stream_id_, result.bundle->stream_id) != result.bundle->stream_id) refused_ = false;
        // The transport reports a verdict only when it changes, so silence means that this one failed too.
        if (refused_) fetch_at_ns_ = clock_.now() + to_ns(std::max(spacing_, first_spacing));
    } else if (!is_retryable(result.error)) {
        want_new_ticket();
    }
    Listener{listener_}(result);
}

void TicketLease::want_new_ticket() {
    fetch_at_ns_ = last_fetch_ns_ + to_ns(spacing_);
}

void TicketLease::fetch() {
    fetch_at_ns_.reset();
    last_fetch_ns_ = clock_.now();
    provider_.fetch(stream_, make_callback());
}

}  // namespace halvorune::media
