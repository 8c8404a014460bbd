/*
 * Moves diagnostic events from any thread into one queue and uploads them from the UI thread. A
 * Reporter adds to the shared Core under its lock and posts schedule(), which either sends the
 * next batch or sets the timer for it. The answer settles the batch in the queue, and carry_on()
 * then starts the next round, so one upload is under way at a time. Files from earlier runs go out
 * through saved_ alongside, and drained is emitted when both the queue and that list are empty.
 * Turning the service off empties both.
 */
#include "desktop/services/diagnostics/diagnostics.h"

#include <QDateTime>

#include <mutex>

#include "desktop/api/futures.h"
#include "desktop/core/log_categories.h"
#include "desktop/core/profile.h"
#include "desktop/services/diagnostics/saved_events.h"
#include "desktop/services/diagnostics/upload_retry.h"

namespace halvorune::desktop::services {
namespace {

UploadQueue::Time now() {
    return std::chrono::steady_clock::now();
}

}  // namespace

// What the Reporters share with the service. Whoever holds the lock must not log: that would report.
struct Diagnostics::Core {
    Core(const DiagnosticsTimings& timings, bool on) : queue(timings), enabled(on) {}

    std::mutex mutex;
    UploadQueue queue;  // Empty while diagnostics are off.
    bool enabled;
    bool running = false;
    bool posted = false;  // A call of `schedule` is on its way, so that a burst of events costs only one.
};

// The plain auto return type hands results back by value, so nothing refers into the Core once the
// lock is released. The mutex isn't recursive: a callable passed here must not call locked() or
// enabled() again.
template <typename Use>
auto Diagnostics::locked(Use use) const {
    const std::scoped_lock lock(core_->mutex);
    return use(*core_);
}

bool diagnostics_enabled_setting(const QString& settings_path) {
    return read_setting(settings_path, setting::diagnostics_send, true).toBool();
}

Diagnostics::Reporter::Reporter(Diagnostics& owner)
    : core_(owner.core_), poster_(owner.dispatcher_.poster()), owner_(&owner) {}

void Diagnostics::Reporter::report_event(api::DiagnosticEvent event) const {
    {
        const std::scoped_lock lock(core_->mutex);
        if (!core_->enabled) return;
        // An error before mark_running() counts as a failed start, which makes the queue treat it
        // as urgent.
        if (event.level == LogLevel::error && !core_->running) event.startup = true;
        core_->queue.add(std::move(event), now());
        // Only the event that flips the flag posts a call: fifty events in a burst cost one
        // schedule(), which clears the flag again. The post itself happens after the lock is
        // released.
        if (std::exchange(core_->posted, true)) return;
    }
    poster_.post(owner_, [](Diagnostics* owner) { owner->schedule(); });
}

void Diagnostics::Reporter::on_log_line(const LogLine& line) const {
    // The service's own trouble would feed on itself.
    if (line.level < LogLevel::warning || line.category == u"halvorune.diagnostics") return;
    report_event(
        {.level = line.level, .time_ms = line.time_ms, .component = line.category, .message = line.message});
}

// The setting is read through the member settings_path_, because the parameter has been moved from
// by then. Members initialize in the order of their declaration, so settings_path_ must stay
// declared before core_. An automated run starts switched off, and set_enabled() leaves it so.
Diagnostics::Diagnostics(api::DiagnosticsTransport& transport, const LogStore& log, QString settings_path,
                         api::ClientContext context, QString device_id, const DiagnosticsTimings& timings)
    : transport_(transport),
      log_(log),
      settings_path_(std::move(settings_path)),
      timings_(timings),
      where_{.app = std::move(context)},
      device_id_(std::move(device_id)),
      core_(
          std::make_shared<Core>(timings, !timings.automated && diagnostics_enabled_setting(settings_path_))),
      saved_(transport) {
    connect_single_shot(send_timer_, this, &Diagnostics::schedule);
    connect(&saved_, &SavedEventSender::stopped, this, &Diagnostics::report_if_drained);
}

Diagnostics::~Diagnostics() {
    // Reporters may outlive the service, since they share the Core. Switching it off here is what
    // makes them drop later events.
    stop_sending();
}

bool Diagnostics::enabled() const {
    return locked([](Core& core) { return core.enabled; });
}

void Diagnostics::set_enabled(bool on) {
    if (timings_.automated || on == enabled()) return;
    write_setting(settings_path_, setting::diagnostics_send, on);
    if (on) {
        locked([](Core& core) { core.enabled = true; });
        qCInfo(log_diagnostics, "turned on");
    } else {
        // Turning off drops the queue and also deletes the listed files of earlier runs. A caller
        // still waiting for its log is told that it failed.
        stop_sending();
        saved_.discard();
        qCInfo(log_diagnostics, "turned off: nothing more is sent");
        answer_send_log(false);
    }
    emit enabled_changed(on);
    report_if_drained();
}

void Diagnostics::send_log() {
    // Set before the check below, because answer_send_log() emits only while somebody waits. Calls
    // made before an answer share a single logs_sent.
    log_waiting_ = true;
    if (!enabled()) return answer_send_log(false);
    qCInfo(log_diagnostics, "sending the recent log, as asked");
    const LogRequest request{.reason = api::LogReason::requested,
                             .at_ms = QDateTime::currentMSecsSinceEpoch()};
    locked([&](Core& core) { core.queue.request_log(request, now()); });
    schedule();
}

void Diagnostics::set_folder(const QString& folder) {
    saved_.set_folder(folder);
    if (enabled()) saved_.send();
}

void Diagnostics::mark_running() {
    locked([](Core& core) { core.running = true; });
}

void Diagnostics::start() {
    // The order matters: while diagnostics are off started_ stays false, so a later call can still
    // report the session.
    if (!enabled() || std::exchange(started_, true)) return;
    locked([](Core& core) { core.queue.begin_session({QDateTime::currentMSecsSinceEpoch()}, now()); });
    schedule();
}

// As many files as the queue needs, and no room is made for them at the cost of what earlier runs saved.
// The folder's bound holds again when the next run starts.
void Diagnostics::save_unsent(const QString& folder) {
    // The copy must be taken before stop_sending() clears the queue. Each round then writes one
    // body and settles what it carried: if 100 events fit in a body, 250 waiting ones become files
    // of 100, 100 and 50.
    UploadQueue rest = locked([](Core& core) { return core.queue; });
    stop_sending();
    while (!rest.is_empty()) {
        const Upload upload = make_upload(rest.take_for_exit(), /*signed_in=*/false);
        rest.sent(upload.carries, now());
        if (!upload.body.isEmpty() && !write_saved_events(folder, upload.body, SavedPruning::by_age)) {
            qCInfo(log_diagnostics, "couldn't save what wasn't sent in %s", qUtf8Printable(folder));
            return;
        }
    }
}

bool Diagnostics::idle() const {
    return saved_.idle() && locked([](Core& core) { return core.queue.is_empty(); });
}

void Diagnostics::set_signed_in(bool signed_in) {
    // The wait between uploads depends on whether the member is signed in, so a change means
    // working out the due time anew.
    if (std::exchange(signed_in_, signed_in) != signed_in) schedule();
}

void Diagnostics::set_where(const api::ReportContext& where) {
    if (std::exchange(where_, where) != where) emit where_changed();
}

void Diagnostics::stop_sending() {
    // Both changes happen under one lock, so no Reporter can slip an event into the queue after it
    // was emptied. Resetting the guard afterwards lets go of the answer still on its way.
    locked([](Core& core) {
        core.enabled = false;
        core.queue.clear();
    });
    in_flight_.reset();
    send_timer_.stop();
}

void Diagnostics::schedule() {
    send_timer_.stop();
    const auto due = locked([this](Core& core) {
        // Cleared in the same locked step that reads the due time: an event is either counted in
        // that time or posts a new call.
        core.posted = false;
        return core.queue.due_at(signed_in_);
    });
    if (!due) return report_if_drained();
    if (*due <= now()) return send_next();
    // Rounded up so that the timer doesn't fire early. With 1.2 ms left it waits 2 ms; rounded
    // down, it would wake after 1 ms, find nothing due and start again with 0 ms.
    start_timer(send_timer_, std::chrono::ceil<std::chrono::milliseconds>(*due - now()));
}

void Diagnostics::send_next() {
    const Upload upload = make_upload(locked([](Core& core) { return core.queue.take_batch(); }), signed_in_);
    // With nothing to send, the batch is settled as if accepted, so that it leaves the queue
    // without a request.
    if (upload.body.isEmpty()) return on_accepted(upload);

    in_flight_ = std::make_unique<QObject>();
    api::while_alive(in_flight_.get(), transport_.submit_diagnostics(signed_in_, upload.body),
                     [this, upload](const api::ApiResult& result) {
                         result.error ? on_failed(upload, *result.error) : on_accepted(upload);
                     });
}

Diagnostics::Upload Diagnostics::make_upload(UploadQueue::Batch batch, bool signed_in) const {
    api::DiagnosticsUpload content{.device_id = device_id_,
                                   .context = where_,
                                   .events = std::move(batch.events),
                                   .session = batch.session};
    if (batch.log) content.log = read_log(*batch.log, signed_in);
    const api::LogUpload fitted = api::log_upload(content, signed_in);

    // What did not fit although nothing came before it never will, and must not hold up the queue.
    const std::size_t events = content.events.empty() ? 0 : std::max<std::size_t>(fitted.events, 1);
    const bool log_went = content.log && (fitted.log || content.log->lines.empty());
    // A log left out because events took the room stays unsettled and is tried again; left out
    // with no events fitted, it is given up. With five events waiting and none fitting, the first
    // event and the log are both settled, and four events remain.
    const bool log_settled = log_went || (content.log && fitted.events == 0);
    return {.body = fitted.body,
            .carries = {.events = events, .log = log_settled, .session = fitted.session},
            .log_was_asked_for = batch.log && batch.log->reason != api::LogReason::error,
            .log_went = log_went};
}

api::DiagnosticsUpload::Log Diagnostics::read_log(const LogRequest& request, bool signed_in) const {
    // The lines are read when the batch is made, not when the log was requested, so for an error
    // the window can reach past it and show what followed. For other reasons it ends at the
    // request.
    const std::int64_t after_ms =
        request.reason == api::LogReason::error ? timings_.log_after_error.count() : 0;
    return {.reason = request.reason,
            .related_crash_report_id = request.related_crash_report_id,
            .lines = log_.lines(request.at_ms - timings_.log_before.count(), request.at_ms + after_ms,
                                api::log_upload_limits(signed_in).lines)};
}

void Diagnostics::on_accepted(const Upload& upload) {
    locked([&](Core& core) { core.queue.sent(upload.carries, now()); });
    // A success suggests that the connection works again, so files set aside after a failure get
    // another try.
    saved_.list_again();
    carry_on();
    // A log that didn't fit has gone back to the queue, so its answer waits for a later upload.
    if (upload.log_was_asked_for && upload.carries.log) answer_send_log(upload.log_went);
}

void Diagnostics::on_failed(const Upload& upload, const api::ApiError& error) {
    locked([&](Core& core) { core.queue.failed(error, now()); });
    const bool again = upload_failure_retryable(error);
    qCInfo(log_diagnostics, "upload %s: %s (%d)%s", again ? "failed" : "refused", qUtf8Printable(error.code),
           error.status, again ? "; trying again later" : "");
    carry_on();
    // After a failure that may pass, the request is still queued and the caller keeps waiting.
    // Only a refusal ends it.
    if (upload.log_was_asked_for && !again) answer_send_log(false);
}

// On a later turn, because an answer may come from inside the call that sent the upload.
void Diagnostics::carry_on() {
    dispatcher_.poster().post_task([this] {
        if (enabled()) saved_.send();
        schedule();
    });
}

void Diagnostics::answer_send_log(bool ok) {
    if (std::exchange(log_waiting_, false)) emit logs_sent(ok);
}

void Diagnostics::report_if_drained() {
    // May be emitted repeatedly, since each check that finds nothing left emits it again.
    if (idle()) emit drained();
}

}  // namespace halvorune::desktop::services
