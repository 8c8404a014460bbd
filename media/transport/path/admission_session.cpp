#include "media/transport/path/admission_session.h"

#include "base/clock.h"
#include "media/transport/wire/time_arithmetic.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t resend_interval_ns = to_ns(1s);
constexpr std::int64_t quick_resend_interval_ns = to_ns(100ms);
constexpr std::int64_t probe_interval_ns = to_ns(100ms);
constexpr std::int64_t at_once = std::numeric_limits<std::int64_t>::min();

// The other refusals stand until there is a new ticket.
bool may_pass(std::optional<VerdictCode> refusal) {
    return refusal == VerdictCode::full || refusal == VerdictCode::replaced;
}

}  // namespace

void AdmissionSession::set_ticket(ByteView ticket) {
    ticket_.assign(ticket.begin(), ticket.end());
    resend_soon_ = true;
    last_control_at_.reset();
    if (!admitted()) state_ = AdmissionState::admitting;
}

std::int64_t AdmissionSession::control_due_at() const {
    if (ticket_.empty() || (state_ == AdmissionState::refused && !may_pass(last_code_))) return never;
    if (!last_control_at_) return at_once;
    if (resend_soon_) return *last_control_at_ + quick_resend_interval_ns;
    if (admitted()) return std::max({admitted_at_, last_echo_at_, *last_control_at_}) + resend_interval_ns;
    return *last_control_at_ + resend_interval_ns;
}

std::int64_t AdmissionSession::probe_due_at(std::int64_t slack) const {
    return admitted() && !ticket_.empty() ? next_probe_at_ + slack : never;
}

std::int64_t AdmissionSession::next_due(std::int64_t now, std::int64_t probe_slack) const {
    return std::max(now, std::min(control_due_at(), probe_due_at(probe_slack)));
}

std::size_t AdmissionSession::service(std::int64_t now, std::int64_t probe_slack, MutableByteView out) {
    if (control_due(now)) return write_control(now, out);
    if (now < probe_due_at(probe_slack)) return 0;
    next_probe_at_ = now + probe_interval_ns;
    return write_probe({.stream_id = stream_id_, .sequence = ++probe_sequence_, .t1 = now}, out);
}

std::size_t AdmissionSession::write_control(std::int64_t now, MutableByteView out) {
    const std::size_t size = media::write_control(
        {.stream_id = stream_id_, .sequence = ++control_sequence_, .ticket = ticket_}, out);
    if (size == 0) {
        ticket_.clear();  // It will never fit, so stay silent until there is another.
        return 0;
    }
    resend_soon_ = false;
    last_control_at_ = now;
    return size;
}

bool AdmissionSession::accepts(const Verdict& verdict) const {
    if (verdict.stream_id != stream_id_ || ticket_.empty()) return false;
    const bool refused = state_ == AdmissionState::refused;
    const bool answers_one = verdict.sequence != 0 && verdict.sequence <= control_sequence_;
    const bool answers_latest = answers_one && verdict.sequence == control_sequence_;
    switch (verdict.code) {
        case VerdictCode::ok: return refused ? answers_latest : answers_one;
        case VerdictCode::not_admitted: return !refused;
        default: return answers_latest;  // A late refusal may be about a ticket that has since been renewed.
    }
}

std::optional<AdmissionEvent> AdmissionSession::on_verdict(const Verdict& verdict, std::int64_t now) {
    if (!accepts(verdict)) return std::nullopt;

    const bool ok = verdict.code == VerdictCode::ok;
    if (ok) {
        if (!admitted()) admitted_at_ = next_probe_at_ = now;
        state_ = AdmissionState::admitted;
    } else {
        resend_soon_ = verdict.code == VerdictCode::not_admitted;
        state_ = resend_soon_ ? AdmissionState::admitting : AdmissionState::refused;
    }

    if (last_code_ == verdict.code) return std::nullopt;
    last_code_ = verdict.code;
    return AdmissionEvent{.stream_id = stream_id_, .code = verdict.code, .detail = ok ? verdict.detail : 0};
}

void AdmissionSession::on_probe_echo(const ClockProbe& echo, std::int64_t now) {
    if (echo.stream_id == stream_id_ && admitted() && clock_.add(echo, now)) last_echo_at_ = now;
}

}  // namespace halvorune::media
