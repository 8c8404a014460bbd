#include "media/engine/sender_run.h"

#include <algorithm>
#include <utility>

#include "media/transport/media_ticket.h"

namespace halvorune::media {
namespace {

// The relay checks the signature; a sender only makes sure that it was handed the right ticket.
bool is_sender_ticket(const TicketBundle& bundle) {
    const auto ticket = parse_ticket(bundle.ticket);
    return ticket && ticket->kind == TicketKind::sender && ticket->stream_id == bundle.stream_id;
}

}  // namespace

SenderRun::SenderRun(const SenderConfig& config, const SenderEngineOptions& options, TicketProvider& tickets,
                     const Worker& worker, CaptureSource::FrameCallback preview)
    : log_(options.log),
      preview_(std::move(preview)),
      scope_(worker),
      transport_(options.make_transport({.parity_share = config.parity_share,
                                         .min_bitrate = static_cast<int>(config.min_bitrate_bps),
                                         .max_bitrate = static_cast<int>(config.max_bitrate_bps),
                                         .log = log_})),
      encode_loop_(config, options.make_encoder, *transport_, log_),
      subscriptions_(subscribe_to_transport()),
      source_(worker, {.spec = config.source,
                       .make_source = options.make_source,
                       .timeout = options.source_timeout,
                       .log = log_,
                       .on_open = [this](const Mode& mode) { on_source_open(mode); },
                       .on_frame = [this](VideoFrame frame) { on_frame(std::move(frame)); }}),
      lease_(tickets, {StreamRef::Kind::sender, config.uplink_session_id}, worker, system_clock(),
             [this](const TicketResult& result) { on_ticket(result); }) {}

std::vector<Subscription> SenderRun::subscribe_to_transport() {
    const auto& worker = scope_.poster();
    std::vector<Subscription> all;
    all.push_back(transport_->subscribe_key_frame_wanted([this] { encode_loop_.request_key_frame(); }));
    all.push_back(
        transport_->subscribe_target_bitrate([this](int bps) { encode_loop_.set_target_bitrate(bps); }));
    all.push_back(transport_->subscribe_stats(
        [this, worker](const StreamStats& stats) { worker.post([this, stats] { audience_ = stats; }); }));
    all.push_back(transport_->subscribe_admission([this, worker](const AdmissionEvent& event) {
        worker.post([this, event] { on_admission(event); });
    }));
    return all;
}

void SenderRun::on_source_open(const Mode& mode) {
    last_frame_ns_ = steady_now_ns();
    {
        const std::scoped_lock lock(capture_rate_mutex_);
        capture_rate_.reset();
    }
    encode_loop_.set_mode(mode);
}

void SenderRun::on_frame(VideoFrame frame) {
    encode_loop_.submit(frame);
    last_frame_ns_ = steady_now_ns();
    {
        const std::scoped_lock lock(capture_rate_mutex_);
        capture_rate_.add(frame.capture_ns);
    }
    preview_(std::move(frame));
}

void SenderRun::on_ticket(const TicketResult& result) {
    if (!result.ok())
        return on_ticket_error(std::string(ticket_error_name(result.error)), is_retryable(result.error));
    if (!is_sender_ticket(*result.bundle)) {
        lease_.reject();
        return on_ticket_error(std::string(ticket_error_name(TicketError::bad_ticket)), false);
    }
    facts_.ticket_error.clear();
    if (std::exchange(ticket_stream_id_, result.bundle->stream_id) != result.bundle->stream_id)
        facts_.refusal.reset();
    if (!facts_.last_answer_ns) facts_.last_answer_ns = steady_now_ns();
    transport_->add_path(*result.bundle, *result.key);
}

void SenderRun::on_ticket_error(const std::string& error, bool is_being_retried) {
    if (std::exchange(facts_.ticket_error, error) != error) log_("ticket: " + error);
    facts_.ticket_is_being_retried = is_being_retried;
}

void SenderRun::on_admission(const AdmissionEvent& event) {
    const std::int64_t now = steady_now_ns();
    if (auto line = verdict_log_.on_verdict(event.stream_id, event.code, now)) log_(*line);
    facts_.last_answer_ns = now;
    if (event.stream_id != ticket_stream_id_) return;

    if (event.code == VerdictCode::ok) {
        facts_.refusal.reset();
    } else {
        facts_.refusal = {event.code, facts_.refusal ? facts_.refusal->since_ns : now};
    }
    lease_.on_verdict(event.code);
}

SenderSnapshot SenderRun::tick() {
    source_.tick();
    lease_.tick();
    const SenderTransportStats link = transport_->stats();
    const EncodeLoop::Report encoding = encode_loop_.report();
    const std::int64_t now = steady_now_ns();
    for (const std::string& line : verdict_log_.tick(now)) log_(line);

    facts_.source_error = source_.error();
    facts_.last_frame_ns = source_.is_open() ? std::optional(last_frame_ns_.load()) : std::nullopt;
    facts_.encoder_error = encoding.error;
    if (facts_.last_answer_ns) facts_.last_answer_ns = std::max(*facts_.last_answer_ns, link.last_echo_ns);
    facts_.admitted_on = link.admitted ? encoding.sending_on : std::nullopt;
    facts_.uplink_bps = static_cast<std::uint32_t>(8 * uplink_rate_.per_second(link.bytes_sent, now));
    facts_.target_bps = static_cast<std::uint32_t>(encoding.bitrate_bps);
    facts_.weak_uplink = link.weak_uplink;

    const double capture_fps = [&] {
        const std::scoped_lock lock(capture_rate_mutex_);
        return capture_rate_.per_second(now);
    }();
    return {.status = assessor_.assess(facts_, now),
            .stats = {.capture_fps = capture_fps,
                      .encoder = encoding.encoder,
                      .bitrate_bps = facts_.target_bps,
                      .uplink_bps = facts_.uplink_bps,
                      .latency_to_relay_ms = link.relay_latency_ms,
                      .viewers = audience_.viewers,
                      .g2g_p50_ms = audience_.latency_p50_ms,
                      .g2g_max_ms = audience_.latency_max_ms,
                      .frames_encoded = encoding.frames_encoded,
                      .frames_skipped = encoding.frames_skipped}};
}

}  // namespace halvorune::media
