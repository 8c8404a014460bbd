/*
 * Sends encoded frames on the caller's thread while a network thread opens paths, reads the
 * relays' answers and raises callbacks. Both work on the same paths and uplink under the send
 * lock. A new path waits as pending until it is admitted and a key frame arrives, and only then
 * replaces the current one. Each side ends its work by publishing a snapshot, which callers read
 * without waiting for a frame to go out. Callbacks run on the network thread after the lock is
 * released.
 */
#include "media/transport/sender_transport.h"

#include "base/clock.h"
#include "media/transport/key_frame_throttle.h"
#include "media/transport/path/network_thread.h"
#include "media/transport/sender/callback_set.h"
#include "media/transport/sender/uplink.h"

namespace halvorune::media {
namespace {

// Leaves clock probes to `send` while frames flow: just ahead of a frame, a probe meets the emptiest queue.
constexpr std::int64_t current_path_probe_slack_ns = to_ns(std::chrono::milliseconds(50));

// What one turn of the network thread has to tell.
struct TurnEvents {
    // A list, whereas a later target or statistics record overwrites an earlier one from the same
    // turn.
    std::vector<AdmissionEvent> admissions;
    std::optional<int> target_bitrate;
    bool key_frame_wanted = false;
    std::optional<StreamStats> stream_stats;
};

struct SenderCallbacks : CallbackSet {
    Slot<void()> key_frame_wanted;
    Slot<void(const StreamStats&)> stream_stats;
    Slot<void(int)> target_bitrate;
    Slot<void(const AdmissionEvent&)> admission;

    void deliver_all(const TurnEvents& events) {
        for (const AdmissionEvent& event : events.admissions) deliver(admission, event);
        if (events.target_bitrate) deliver(target_bitrate, *events.target_bitrate);
        if (events.key_frame_wanted) deliver(key_frame_wanted);
        if (events.stream_stats) deliver(stream_stats, *events.stream_stats);
    }
};

// A `CurrentStream` in one word.
class AtomicStream {
public:
    // The low 32 bits hold the stream id, and the top bit tells stream 0 from no stream. Broadcast
    // stream 7 becomes 0x8000000100000007.
    void store(const RelayPath* path) {
        word_ = path ? present_bit | (path->is_broadcast() ? broadcast_bit : 0) | path->stream_id() : 0;
    }

    CurrentStream load() const {
        // Read once, so that the id and the flags belong to the same store.
        const std::uint64_t word = word_;
        if ((word & present_bit) == 0) return std::nullopt;
        return StreamIdentity{static_cast<std::uint32_t>(word), (word & broadcast_bit) != 0};
    }

private:
    static constexpr std::uint64_t present_bit = std::uint64_t{1} << 63;
    static constexpr std::uint64_t broadcast_bit = std::uint64_t{1} << 32;

    std::atomic<std::uint64_t> word_ = 0;
};

StreamStats stream_stats_of(const QualityReport& report) {
    return {.viewers = report.viewers,
            .second_count = report.second_count,
            .latency_p50_ms = report.latency.p50_ms,
            .latency_p95_ms = report.latency.p95_ms,
            .latency_max_ms = report.latency.max_ms,
            .summary_value = report.summary_value};
}

class SenderTransportImpl final : public SenderTransport {
public:
    explicit SenderTransportImpl(const SenderTransportConfig& config)
        : uplink_(config, steady_now_ns()), thread_(or_standard_error(config.log, "sender transport")) {
        // Published before the thread starts, so that the first reader finds real values and no
        // lock on the paths is needed yet.
        publish(steady_now_ns());
        thread_.start([this] { run_turn(); });
    }

    void add_path(TicketBundle bundle, MediaKey key) override {
        // Only queued here; the network thread later renews a matching path or opens a new one.
        requests_.push(std::move(bundle), key);
        thread_.wake();
    }

    SendResult send(const EncodedFrame& frame) override;

    CurrentStream current_stream() const override { return current_stream_.load(); }

    // As old as the last publish, which follows each frame and each turn's exchange.
    SenderTransportStats stats() const override {
        const std::scoped_lock lock(exchange_mutex_);
        return stats_;
    }

    Subscription subscribe_key_frame_wanted(std::function<void()> callback) override {
        return callbacks_->subscribe(callbacks_->key_frame_wanted, std::move(callback));
    }
    Subscription subscribe_stats(std::function<void(const StreamStats&)> callback) override {
        return callbacks_->subscribe(callbacks_->stream_stats, std::move(callback));
    }
    Subscription subscribe_target_bitrate(std::function<void(int)> callback) override {
        return callbacks_->subscribe(callbacks_->target_bitrate, std::move(callback));
    }
    Subscription subscribe_admission(std::function<void(const AdmissionEvent&)> callback) override {
        return callbacks_->subscribe(callbacks_->admission, std::move(callback));
    }

    // A second call before the first is applied replaces it. The wake applies the bounds even when
    // no frames flow. The target's restart shows in the stats, not through the target callback.
    void set_bitrate_bounds(int min, int max) override {
        const std::scoped_lock lock(exchange_mutex_);
        requested_bounds_ = {min, max};
        thread_.wake();
    }

private:
    // On the network thread; these take the send lock as they need it.
    void run_turn();
    bool wait_for_work();
    void open_requested_paths();
    bool renew_path(PathRequest& request);
    TurnEvents exchange_with_relays();

    // Under the send lock.
    bool switch_is_ready() const { return pending_ && pending_->session().admitted(); }
    void switch_paths(std::int64_t now);
    void ask_for_key_frame(std::int64_t now);
    void apply_requested_bounds(std::int64_t now);
    void receive(RelayPath& path, TurnEvents& events);
    void on_datagram(DatagramType type, const ReceivedDatagram& datagram, bool from_current,
                     TurnEvents& events);
    void publish(std::int64_t now);

    // Guards the members from here down to batch_. When both locks are needed, this one is taken
    // first.
    std::mutex send_mutex_;
    // Shared, because `send` may replace a path while the network thread waits on its socket.
    std::shared_ptr<RelayPath> current_;
    // The very first path starts here too, with no current one beside it.
    std::shared_ptr<RelayPath> pending_;
    Uplink uplink_;
    KeyFrameThrottle key_frames_;
    bool chain_broken_ = true;  // The last frame did not go out, so only a key frame may follow.
    ReceiveBatch batch_;

    // Taken after the send lock and only for a copy, so that no caller waits for a frame to be sent.
    mutable std::mutex exchange_mutex_;
    std::optional<std::pair<int, int>> requested_bounds_;
    SenderTransportStats stats_;

    PathRequests requests_;
    AtomicStream current_stream_;
    const std::shared_ptr<SenderCallbacks> callbacks_ = std::make_shared<SenderCallbacks>();
    // Declared last, so it is destroyed before the members that its turns use.
    NetworkThread thread_;
};

SendResult SenderTransportImpl::send(const EncodedFrame& frame) {
    const std::scoped_lock lock(send_mutex_);
    const std::int64_t now = steady_now_ns();
    apply_requested_bounds(now);

    // Only at a key frame, which is where the new stream's viewers can start.
    const bool switched = frame.key && switch_is_ready();
    // Must come before current_ is used below, so that this key frame already goes out on the new
    // path.
    if (switched) switch_paths(now);

    SendResult result;
    const bool usable = current_ && current_->session().state() != AdmissionState::refused;
    // A frame that depends on a lost one would be useless to viewers, so it is dropped and a key
    // frame requested instead.
    if (usable && chain_broken_ && !frame.key) {
        ask_for_key_frame(now);
    } else if (usable && Uplink::accepts(frame)) {
        // Called without slack, so a clock probe that is due leaves before the frame's burst.
        current_->service(now);
        if (uplink_.send(frame, *current_, pending_ != nullptr, key_frames_)) {
            result = {.sent = true,
                      .stream_id = current_->stream_id(),
                      .broadcast = current_->is_broadcast(),
                      .switched = switched};
        }
    }
    // An empty frame carries nothing and leaves the chain as it was. An oversized one breaks it:
    // later frames are held back until a key frame gets out.
    if (!frame.data.empty()) chain_broken_ = !result.sent;
    publish(now);
    return result;
}

// The request rests in the throttle until the woken network thread takes it, so the callback does
// not run inside send.
void SenderTransportImpl::ask_for_key_frame(std::int64_t now) {
    if (key_frames_.is_busy(now)) return;
    key_frames_.request();
    thread_.wake();
}

// Needs a pending path. The relays are compared before the move, while both paths are still in
// place.
void SenderTransportImpl::switch_paths(std::int64_t now) {
    uplink_.on_path_switched(current_ && !current_->has_relay_of(*pending_), now);
    current_ = std::exchange(pending_, nullptr);
    // The network thread may still be waiting on the old socket; its next wait picks up the new
    // path.
    thread_.wake();
}

void SenderTransportImpl::apply_requested_bounds(std::int64_t now) {
    const std::scoped_lock lock(exchange_mutex_);
    // Emptying the request applies each pair of bounds once, though both threads come through
    // here.
    if (const auto bounds = std::exchange(requested_bounds_, std::nullopt)) {
        uplink_.set_bounds(bounds->first, bounds->second, now);
    }
}

void SenderTransportImpl::publish(std::int64_t now) {
    // The pending stream is announced as soon as it is admitted, ahead of the key frame that moves
    // the video to it.
    current_stream_.store(switch_is_ready() ? pending_.get() : current_.get());

    SenderTransportStats stats = uplink_.stats(now);
    stats.admitted = current_ && current_->session().admitted();
    if (const auto& path = current_ ? current_ : pending_)
        stats.last_echo_ns = path->session().last_echo_at();

    // The stats were gathered before this lock, so readers wait only for the copy.
    const std::scoped_lock lock(exchange_mutex_);
    stats_ = stats;
}

void SenderTransportImpl::run_turn() {
    if (!wait_for_work()) return;
    open_requested_paths();
    // The exchange has released its lock by now, so a callback may call back into the transport
    // without blocking on it.
    callbacks_->deliver_all(exchange_with_relays());
}

bool SenderTransportImpl::wait_for_work() {
    std::unique_lock lock(send_mutex_);
    // These copies keep the sockets alive during the wait, even if send switches paths meanwhile.
    const auto current = current_;
    const auto pending = pending_;
    const std::int64_t now = steady_now_ns();
    const std::int64_t deadline = std::min({
        requests_.next_due(),
        switch_is_ready() ? key_frames_.quiet_until() : key_frames_.next_due(),
        current ? current->session().next_due(now, current_path_probe_slack_ns) : never,
        pending ? pending->session().next_due(now, 0) : never,
    });
    // Held any longer, the lock would stall send for the whole wait.
    lock.unlock();
    return thread_.wait(deadline, current ? &current->socket() : nullptr,
                        pending ? &pending->socket() : nullptr);
}

void SenderTransportImpl::open_requested_paths() {
    requests_.open_due(steady_now_ns(), [this](PathRequest& request) {
        if (renew_path(request)) return;
        // Without the lock: frames keep flowing while a name is resolved.
        if (auto path = RelayPath::open(request)) {
            // Only the handover is locked. A path that was already waiting is dropped for the
            // newer one.
            const std::scoped_lock lock(send_mutex_);
            pending_ = std::move(path);
        } else {
            requests_.retry_later(std::move(request), steady_now_ns());
        }
    });
}

// On false the request is untouched and can still be opened; on true its bundle has been moved
// out. If both paths match, the current one is renewed.
bool SenderTransportImpl::renew_path(PathRequest& request) {
    const std::scoped_lock lock(send_mutex_);
    const bool renews_current = current_ && current_->is_renewed_by(request);
    if (!renews_current && !(pending_ && pending_->is_renewed_by(request))) return false;

    // The engine has chosen to stay on the current stream, which calls off a planned switch.
    if (renews_current) pending_.reset();
    (renews_current ? current_ : pending_)->renew(std::move(request.bundle), steady_now_ns());
    return true;
}

TurnEvents SenderTransportImpl::exchange_with_relays() {
    const std::scoped_lock lock(send_mutex_);
    apply_requested_bounds(steady_now_ns());

    TurnEvents events;
    // Noted before receiving, because an admission read below can make the switch ready. Comparing
    // the two shows the turn in which that happens, and the key frame is then requested even in a
    // quiet period.
    const bool switch_was_ready = switch_is_ready();
    if (current_) receive(*current_, events);
    if (pending_) receive(*pending_, events);

    const std::int64_t now = steady_now_ns();
    if (current_) current_->service(now, current_path_probe_slack_ns);
    if (pending_) pending_->service(now);

    // A path that waits to take over asks for its key frame at once, and again until it gets one.
    if (switch_is_ready() && (!switch_was_ready || now >= key_frames_.quiet_until())) {
        key_frames_.request_urgently();
    }
    // Taken last, so that requests from viewers, from send and from a waiting path merge into one
    // event.
    events.key_frame_wanted = key_frames_.take(now);
    publish(now);
    return events;
}

void SenderTransportImpl::receive(RelayPath& path, TurnEvents& events) {
    const auto handle = [&](DatagramType type, const ReceivedDatagram& datagram) {
        on_datagram(type, datagram, &path == current_.get(), events);
    };
    path.receive(batch_, events.admissions, std::cref(handle));
}

// Key requests count from either path, but reports only from the current one, since they describe
// the link that carries the video.
void SenderTransportImpl::on_datagram(DatagramType type, const ReceivedDatagram& datagram, bool from_current,
                                      TurnEvents& events) {
    if (type == DatagramType::key_request) {
        if (parse_key_request(datagram.bytes)) key_frames_.request();
    } else if (type == DatagramType::receive_report && from_current) {
        const auto report = parse_receive_report(datagram.bytes);
        const auto target = report ? uplink_.on_report(*report, datagram.arrival_ns) : std::nullopt;
        // A later report that changes nothing leaves an earlier target of the same turn in place.
        if (target) events.target_bitrate = target;
    } else if (type == DatagramType::quality_report && from_current) {
        if (const auto report = parse_quality_report(datagram.bytes))
            events.stream_stats = stream_stats_of(*report);
    }
}

}  // namespace

std::unique_ptr<SenderTransport> make_sender_transport(const SenderTransportConfig& config) {
    return std::make_unique<SenderTransportImpl>(config);
}

}  // namespace halvorune::media
