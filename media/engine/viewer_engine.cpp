#include "media/engine/viewer_engine.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "media/engine/playback.h"
#include "media/engine/ticket_lease.h"
#include "media/engine/viewer_assessor.h"
#include "media/transport/media_ticket.h"
#include "media/transport/verdict_log.h"
#include "platform/timer.h"

namespace halvorune::media {
namespace {

constexpr std::chrono::milliseconds tick_period{50};

const char* describe(TicketFault fault) {
    switch (fault) {
        case TicketFault::malformed: return "malformed";
        case TicketFault::not_for_this_stream: return "not for this stream";
        case TicketFault::no_keys: return "no keys";
        case TicketFault::unknown_key: return "unknown key";
        case TicketFault::bad_signature: return "bad signature";
        case TicketFault::no_watermark_code: break;
    }
    return "no watermark code";
}

// The worker never waits for anything slow, so the controlling thread can afford to wait for the worker.
class ViewerEngineImpl final : public ViewerEngine {
public:
    ViewerEngineImpl(TicketProvider& tickets, ViewerEngineOptions options)
        : tickets_(tickets),
          log_(or_standard_error(std::move(options.log), "viewer")),
          transport_(options.make_transport ? options.make_transport() : make_receiver_transport(log_)) {
        playback_.emplace(*transport_, options.make_decoder ? std::move(options.make_decoder) : make_decoder,
                          worker_, log_);
    }

    ~ViewerEngineImpl() override {
        worker_.call([this] {
            end("left");
            playback_.reset();
        });
    }

    void join(const StreamRef& stream) override {
        worker_.call([&] { begin(stream); });
    }
    void leave() override {
        worker_.call([this] { end("left"); });
    }
    void attach(Presenter& presenter) override {
        worker_.call([&] { playback_->attach(presenter); });
    }
    void detach() override {
        worker_.call([this] { playback_->detach(); });
    }

    ViewerStatus status() const override {
        const std::scoped_lock lock(mutex_);
        return status_;
    }

    ViewerStats stats() const override {
        const std::scoped_lock lock(mutex_);
        return stats_;
    }

private:
    void begin(const StreamRef& stream) {
        leave_stream();
        playback_->reset_counters();
        lease_.emplace(tickets_, stream, worker_, system_clock(),
                       [this](const TicketResult& result) { on_ticket(result); });
        publish({});
        full_pace_.emplace();
        worker_.start_ticking(tick_period, [this] { tick(); });
    }

    void end(std::string_view reason) {
        worker_.stop_ticking();
        lease_.reset();
        leave_stream();
        full_pace_.reset();
        publish({.state = ViewerState::ended, .detail = std::string(reason)});
    }

    void join_stream(std::uint32_t stream_id) {
        leave_stream();
        log_("joining stream " + std::to_string(stream_id));
        joined_.emplace(stream_id, worker_);
        transport_->set_admission_sink([this, worker = joined_->scope.poster()](const AdmissionEvent& event) {
            worker.post([this, event] { on_admission(event); });
        });
        playback_->start();
    }

    void leave_stream() {
        transport_->leave();
        transport_->set_admission_sink(nullptr);
        playback_->stop();
        joined_.reset();
        facts_ = {};
    }

    void on_ticket(const TicketResult& result) {
        if (!result.ok()) {
            set_trouble(std::string(ticket_error_name(result.error)));
            if (ends_viewing(result.error)) end(ticket_error_name(result.error));
            return;
        }
        const TicketBundle& bundle = *result.bundle;
        const auto ticket =
            check_ticket(bundle.ticket, TicketKind::viewer, bundle.stream_id, result.verifier.get());
        if (!ticket) {
            lease_->reject();
            return set_trouble(describe(ticket.error()));
        }

        const bool is_new_stream = !joined_ || joined_->stream_id != bundle.stream_id;
        if (is_new_stream) join_stream(bundle.stream_id);
        facts_.trouble.clear();
        const bool is_marked = ticket->watermark_code != 0;
        playback_->set_watermark({ticket->watermark_code, is_marked ? bundle.watermark_opacity : 0});
        transport_->join(bundle, *result.key);
        if (is_new_stream) transport_->request_key_frame();
    }

    void set_trouble(const std::string& ticket_trouble) {
        const std::string trouble = "ticket: " + ticket_trouble;
        if (std::exchange(facts_.trouble, trouble) != trouble) log_(trouble);
    }

    void on_admission(const AdmissionEvent& event) {
        const std::string verdict(verdict_name(event.code));
        if (auto line = verdict_log_.on_verdict(event.stream_id, event.code, steady_now_ns())) log_(*line);
        facts_.replaced = event.code == VerdictCode::replaced;
        facts_.last_echo_ns = steady_now_ns();
        facts_.trouble = event.code == VerdictCode::ok ? "" : verdict;
        lease_->on_verdict(event.code);
    }

    void tick() {
        for (const std::string& line : verdict_log_.tick(steady_now_ns())) log_(line);
        lease_->tick();
        playback_->tick();
        const ReceiverStats link = transport_->stats();
        facts_.last_frame_ns = playback_->last_picture_ns();
        facts_.last_echo_ns = std::max(facts_.last_echo_ns, link.last_echo_ns);
        if (joined_ && !playback_->has_decoder()) facts_.trouble = "no decoder opened";

        ViewerStatus status = assess_viewer(facts_, steady_now_ns());
        if (status.last_frame_age_ms) playback_->freeze();
        const bool is_live = status.state == ViewerState::live;
        publish(std::move(status), is_live ? link.latency_p50_ms : std::nullopt);
    }

    void publish(ViewerStatus status, std::optional<double> latency_ms = std::nullopt) {
        const std::scoped_lock lock(mutex_);
        status_ = std::move(status);
        stats_ = playback_->stats();
        stats_.latency_ms = latency_ms;
    }

    // Verdicts on a stream that has been left die with its scope.
    struct Joined {
        Joined(std::uint32_t id, const Worker& worker) : stream_id(id), scope(worker) {}

        std::uint32_t stream_id;
        Worker::Scope scope;
    };

    TicketProvider& tickets_;
    const LogFunction log_;
    const std::unique_ptr<ReceiverTransport> transport_;

    mutable std::mutex mutex_;
    ViewerStatus status_;
    ViewerStats stats_;

    ViewerFacts facts_;
    VerdictLog verdict_log_;
    std::optional<Playback> playback_;
    std::optional<TicketLease> lease_;
    std::optional<Joined> joined_;
    std::optional<platform::FullPaceHold>
        full_pace_;  // From begin to end: pictures keep their pace when hidden.
    Worker worker_;
};

}  // namespace

std::unique_ptr<ViewerEngine> make_viewer_engine(TicketProvider& tickets, ViewerEngineOptions options) {
    return std::make_unique<ViewerEngineImpl>(tickets, std::move(options));
}

}  // namespace halvorune::media
