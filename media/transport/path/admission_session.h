// The handshake of one path: presents the ticket until the relay answers, then probes the relay's clock, and
// presents the ticket again when the echoes stop. It owns no clock, socket or lock.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/transport/path/clock_sync.h"
#include "media/transport/wire/messages.h"

namespace halvorune::media {

enum class AdmissionState : std::uint8_t { none = 0, admitting = 1, admitted = 2, refused = 3 };

class AdmissionSession {
public:
    explicit AdmissionSession(std::uint32_t stream_id) : stream_id_(stream_id) {}

    // The ticket is due at once. An admitted session stays admitted meanwhile.
    void set_ticket(ByteView ticket);

    bool control_due(std::int64_t now) const { return now >= control_due_at(); }

    // When `service` next has something to send, or `never`. `probe_slack` puts off the clock probes.
    std::int64_t next_due(std::int64_t now, std::int64_t probe_slack) const;

    // Writes the datagram that is due and gives its length, or 0.
    std::size_t service(std::int64_t now, std::int64_t probe_slack, MutableByteView out);

    // Gives an event when the verdict is accepted and its code is new.
    std::optional<AdmissionEvent> on_verdict(const Verdict& verdict, std::int64_t now);
    void on_probe_echo(const ClockProbe& echo, std::int64_t now);

    AdmissionState state() const { return state_; }
    bool admitted() const { return state_ == AdmissionState::admitted; }
    std::int64_t last_echo_at() const { return last_echo_at_; }
    const ClockSync& clock() const { return clock_; }

private:
    std::int64_t control_due_at() const;
    std::int64_t probe_due_at(std::int64_t slack) const;
    std::size_t write_control(std::int64_t now, MutableByteView out);
    bool accepts(const Verdict& verdict) const;

    std::uint32_t stream_id_;
    std::vector<std::uint8_t> ticket_;
    AdmissionState state_ = AdmissionState::none;
    std::optional<VerdictCode> last_code_;
    bool resend_soon_ = false;
    std::uint32_t control_sequence_ = 0;
    std::uint32_t probe_sequence_ = 0;
    std::optional<std::int64_t> last_control_at_;  // Of this ticket.
    std::int64_t admitted_at_ = 0;
    std::int64_t last_echo_at_ = 0;
    std::int64_t next_probe_at_ = 0;
    ClockSync clock_;
};

}  // namespace halvorune::media
