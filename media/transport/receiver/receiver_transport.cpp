#include "media/transport/receiver_transport.h"

#include "base/clock.h"
#include "media/transport/key_frame_throttle.h"
#include "media/transport/path/network_thread.h"
#include "media/transport/path/relay_path.h"
#include "media/transport/receiver/frame_assembler.h"
#include "media/transport/receiver/loss_meter.h"
#include "media/transport/receiver/viewer_reporter.h"

namespace halvorune::media {
namespace {

// One join, with all that starts afresh for it.
struct ReceiverPath {
    ReceiverPath(std::unique_ptr<RelayPath> opened, const PathRequest& request)
        : relay(std::move(opened)), generation(request.generation), assembler(request.bundle.stream_id) {}

    std::unique_ptr<RelayPath> relay;
    std::uint64_t generation;  // Stale once the caller has left.
    FrameAssembler assembler;
    LossMeter loss;
};

struct DeliveredFrame {
    EncodedFrame frame;
    std::int64_t local_capture_ns = 0;
};

// What one turn of the network thread has for the sinks.
struct TurnOutput {
    std::vector<AdmissionEvent> admissions;
    std::vector<DeliveredFrame> frames;
};

std::int64_t local_capture_time(const FragmentHeader& header, const ClockSync& clock) {
    const auto best = clock.best();
    return best && header.is_synced() ? wrapping_subtract(header.capture_ns, best->offset) : 0;
}

class ReceiverTransportImpl final : public ReceiverTransport {
public:
    explicit ReceiverTransportImpl(LogFunction log)
        : thread_(or_standard_error(std::move(log), "viewer transport")) {
        thread_.start([this] { run_turn(); });
    }

    void join(TicketBundle bundle, MediaKey key) override {
        requests_.push(std::move(bundle), key);
        thread_.wake();
    }

    void leave() override;

    void set_frame_sink(FrameSink sink) override {
        const std::scoped_lock lock(sink_mutex_);
        frame_sink_ = std::move(sink);
    }

    void set_admission_sink(AdmissionSink sink) override {
        const std::scoped_lock lock(sink_mutex_);
        admission_sink_ = std::move(sink);
    }

    ReceiverStats stats() const override;

    // No wake-up: an admitted path has a turn for every clock probe anyway.
    void request_key_frame() override { key_frame_requested_ = true; }

    void frame_shown(std::uint64_t sequence, std::int64_t shown_ns) override {
        reporter_.frame_shown(sequence, shown_ns);
    }

    void set_hardware_decoding(bool hardware) override { reporter_.set_hardware_decoding(hardware); }

private:
    // All on the network thread.
    void run_turn();
    std::int64_t next_deadline() const;
    void apply_requests();
    void retire_path();
    void receive(TurnOutput& output);
    void on_fragment(const ReceivedDatagram& datagram, TurnOutput& output);
    void send_feedback(std::int64_t now);
    ReceiverStats totals() const;
    void publish();
    void deliver(TurnOutput& output);  // And empties it.

    bool is_joined() const { return path_ && path_->generation == requests_.generation(); }
    bool is_admitted() const { return is_joined() && path_->relay->session().admitted(); }

    // The network thread's alone.
    std::optional<ReceiverPath> path_;
    ReceiverStats counters_;  // The transport's own, and those of its earlier paths.
    KeyFrameThrottle key_frames_;
    std::uint32_t key_request_sequence_ = 0;
    ReceiveBatch batch_;
    std::array<std::uint8_t, fragment_payload_size> plaintext_{};

    mutable std::mutex stats_mutex_;
    ReceiverStats published_;

    std::mutex sink_mutex_;
    FrameSink frame_sink_;
    AdmissionSink admission_sink_;

    PathRequests requests_;
    ViewerReporter reporter_;
    std::atomic<bool> key_frame_requested_ = false;
    NetworkThread thread_;
};

void ReceiverTransportImpl::leave() {
    requests_.cancel_all();
    {
        const std::scoped_lock lock(stats_mutex_);
        published_.admitted = false;
    }
    thread_.wake();
    if (!thread_.is_current()) {
        const std::scoped_lock wait_for_sinks(sink_mutex_);
    }
}

ReceiverStats ReceiverTransportImpl::stats() const {
    const Latencies latencies = reporter_.latencies(steady_now_ns());
    const std::scoped_lock lock(stats_mutex_);
    ReceiverStats stats = published_;
    stats.latency_p50_ms = latencies.p50_ms;
    stats.latency_p95_ms = latencies.p95_ms;
    stats.latency_max_ms = latencies.max_ms;
    return stats;
}

void ReceiverTransportImpl::run_turn() {
    if (!thread_.wait(next_deadline(), path_ ? &path_->relay->socket() : nullptr)) return;
    apply_requests();

    TurnOutput output;
    if (path_) {
        receive(output);
        const std::int64_t now = steady_now_ns();
        path_->relay->service(now);
        if (is_admitted()) send_feedback(now);
    }
    publish();
    deliver(output);
}

std::int64_t ReceiverTransportImpl::next_deadline() const {
    std::int64_t deadline = requests_.next_due();
    if (path_) deadline = std::min(deadline, path_->relay->session().next_due(steady_now_ns(), 0));
    if (is_admitted()) deadline = std::min({deadline, reporter_.next_due(), key_frames_.next_due()});
    return deadline;
}

void ReceiverTransportImpl::apply_requests() {
    requests_.open_due(steady_now_ns(), [this](PathRequest& request) {
        // After the take, so that a join which follows a leave never renews the path that was left.
        if (!is_joined()) retire_path();
        if (request.generation != requests_.generation()) return;

        if (path_ && path_->relay->is_renewed_by(request)) {
            path_->relay->renew(std::move(request.bundle), steady_now_ns());
        } else if (auto relay = RelayPath::open(request)) {
            // A leave while the host was being resolved has made the join stale.
            if (request.generation != requests_.generation()) return;
            retire_path();
            path_.emplace(std::move(relay), request);
            counters_.last_frame_ns = 0;
            reporter_.restart(steady_now_ns());
        } else {
            requests_.retry_later(std::move(request), steady_now_ns());
        }
    });
    if (!is_joined()) retire_path();
}

void ReceiverTransportImpl::retire_path() {
    counters_ = totals();
    path_.reset();
}

// A frame goes to the sink the moment it is whole, ahead of the parity and the next frame's datagrams that
// came with it.
void ReceiverTransportImpl::receive(TurnOutput& output) {
    path_->relay->receive(batch_, output.admissions,
                          [&](DatagramType type, const ReceivedDatagram& datagram) {
                              if (type != DatagramType::fragment) return;
                              on_fragment(datagram, output);
                              if (output.frames.empty()) return;
                              publish();
                              deliver(output);
                          });
}

void ReceiverTransportImpl::on_fragment(const ReceivedDatagram& datagram, TurnOutput& output) {
    const auto fragment = parse_fragment(datagram.bytes);
    if (!fragment) return;
    if (fragment->header.is_padding()) {
        ++counters_.probe_fragments;
        return;
    }

    RelayPath& relay = *path_->relay;
    const bool has_our_key = fragment->header.key_id == relay.key_id();
    const auto payload = has_our_key ? open_fragment(*fragment, relay.cipher(), plaintext_) : std::nullopt;
    if (!payload) {
        ++counters_.fragments_rejected;
        return;
    }

    path_->loss.note_fragment(fragment->header);
    auto frame = path_->assembler.add_fragment(fragment->header, *payload);
    if (!frame) return;

    const FragmentHeader& header = frame->header;
    const std::int64_t local_capture_ns = local_capture_time(header, relay.session().clock());
    counters_.last_frame_ns = datagram.arrival_ns;
    reporter_.frame_delivered(header.frame_count, local_capture_ns);
    output.frames.push_back({{.data = std::move(frame->data),
                              .key = header.is_key_frame(),
                              .follows_loss = frame->follows_loss,
                              .capture_ns = header.capture_ns,
                              .sequence = header.frame_count},
                             local_capture_ns});
}

void ReceiverTransportImpl::send_feedback(std::int64_t now) {
    const RelayPath& relay = *path_->relay;
    MessageBuffer buffer;
    const auto send = [&](std::size_t size) { send_datagram(relay.socket(), ByteView(buffer).first(size)); };

    if (key_frame_requested_.exchange(false)) key_frames_.request();
    // Again after each quiet time, since the request or its answer may be lost too.
    if (path_->assembler.needs_key_frame() && !key_frames_.is_busy(now)) key_frames_.request();
    if (key_frames_.take(now)) {
        send(
            write_key_request({.stream_id = relay.stream_id(), .sequence = ++key_request_sequence_}, buffer));
    }
    if (now >= reporter_.next_due()) {
        counters_.loss_ppm = path_->loss.take_interval_loss();
        send(write_viewer_report(reporter_.take_report(relay.stream_id(), totals(), now), buffer));
    }
}

ReceiverStats ReceiverTransportImpl::totals() const {
    ReceiverStats totals = counters_;
    if (path_) {
        totals.frames_delivered += path_->assembler.frames_delivered();
        totals.frames_lost += path_->assembler.frames_lost();
        totals.fragments_recovered += path_->assembler.fragments_recovered();
        totals.fragments_expected += path_->loss.fragments_expected();
        totals.fragments_missing += path_->loss.fragments_missing();
    }
    return totals;
}

void ReceiverTransportImpl::publish() {
    const std::scoped_lock lock(stats_mutex_);
    published_ = totals();
    published_.admitted = is_admitted();  // Read under the lock, so that it cannot undo a `leave`.
    published_.last_echo_ns = path_ ? path_->relay->session().last_echo_at() : 0;
}

// Looks before each call, because a sink may itself leave.
void ReceiverTransportImpl::deliver(TurnOutput& output) {
    if (output.admissions.empty() && output.frames.empty()) return;
    const std::scoped_lock lock(sink_mutex_);
    for (const AdmissionEvent& event : output.admissions) {
        if (admission_sink_ && is_joined()) admission_sink_(event);
    }
    for (auto& [frame, local_capture_ns] : output.frames) {
        if (frame_sink_ && is_joined()) frame_sink_(std::move(frame), local_capture_ns);
    }
    output.admissions.clear();
    output.frames.clear();
}

}  // namespace

std::unique_ptr<ReceiverTransport> make_receiver_transport(LogFunction log) {
    return std::make_unique<ReceiverTransportImpl>(std::move(log));
}

}  // namespace halvorune::media
