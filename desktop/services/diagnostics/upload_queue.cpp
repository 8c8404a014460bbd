/*
 * Decides what goes into the next upload and when it is due. Events wait in one deque, beside at
 * most one log request and one session start. take_batch() copies the events out but leaves them
 * at the front as the flight, and sent() or failed() later removes them or lets them wait again.
 * New events join behind the flight. The caller passes in the time and does the locking.
 */
#include "desktop/services/diagnostics/upload_queue.h"

#include <algorithm>

#include "desktop/services/diagnostics/upload_retry.h"

namespace halvorune::desktop::services {
namespace {

using api::DiagnosticEvent;
using api::LogReason;

// Only one log request is kept, and the higher number wins.
int reason_priority(LogReason reason) {
    switch (reason) {
        case LogReason::error: return 1;
        case LogReason::requested: return 2;
        case LogReason::crash: return 3;
    }
    return 0;
}

// Time and details are left out, since they differ between repeats of the same trouble.
bool are_alike(const DiagnosticEvent& a, const DiagnosticEvent& b) {
    return a.level == b.level && a.startup == b.startup && a.component == b.component &&
           a.message == b.message && a.code == b.code;
}

// Appended when the event lacks it.
QString& detail(DiagnosticEvent& event, const QString& key) {
    const auto found = std::ranges::find(event.details, key, &std::pair<QString, QString>::first);
    return found != event.details.end() ? found->second : event.details.emplace_back(key, QString()).second;
}

void count_repeat(DiagnosticEvent& event, std::int64_t time_ms) {
    QString& repeats = detail(event, "repeats");
    // A missing detail starts as empty text, which converts to 0. Three alike events thus become
    // one with repeats at 2.
    repeats = QString::number(repeats.toULongLong() + 1);
    detail(event, "last_at") = utc_time_text(time_ms);
}

DiagnosticEvent dropped_notice(std::uint64_t count, std::int64_t time_ms) {
    return {.level = LogLevel::warning,
            .time_ms = time_ms,
            .component = "halvorune.diagnostics",
            .message = QString("%1 diagnostics events were dropped: too many at once").arg(count),
            .code = "diagnostics_dropped",
            .details = {{"dropped", QString::number(count)}}};
}

}  // namespace

UploadQueue::UploadQueue(const DiagnosticsTimings& timings)
    : timings_(timings), backoff_(timings.first_retry, timings.longest_retry) {}

void UploadQueue::add(DiagnosticEvent event, Time now) {
    // Events in flight are already copied into a body, so a repeat counted on them would be lost.
    // Only those behind them are compared.
    const auto like = std::find_if(first_waiting(), events_.end(),
                                   [&](const DiagnosticEvent& queued) { return are_alike(queued, event); });
    if (like != events_.end()) return count_repeat(*like, event.time_ms);

    if (event.level == LogLevel::error) ask_for_error_log(event, now);
    note_waiting(now);
    urgent_ |= event.startup;
    events_.push_back(std::move(event));
    // The bound covers waiting events only, and the oldest goes first. With room for three, a
    // fourth pushes out the first and raises dropped_ to 1, which the next batch reports.
    while (std::cmp_greater(events_.end() - first_waiting(), timings_.max_queued)) {
        events_.erase(first_waiting());
        ++dropped_;
    }
}

void UploadQueue::request_log(LogRequest request, Time now) {
    const bool is_asked_for = request.reason != LogReason::error;
    if (!keep_log_request(std::move(request))) return;
    note_waiting(now);
    urgent_ |= is_asked_for;
}

void UploadQueue::begin_session(SessionStart start, Time now) {
    pending_session_ = start;
    note_waiting(now);
}

std::optional<UploadQueue::Time> UploadQueue::due_at(bool signed_in) const {
    if (in_flight_ || !since_) return std::nullopt;
    // Being urgent skips the batch delay but not the interval since the last success. Say events
    // wait since second 100, the delay is 10, the last success was at 95 and the interval is 30:
    // the batch is due at 125, urgent or not. A retry time of 140 would move it to 140.
    Time due = urgent_ ? *since_ : *since_ + timings_.batch_delay;
    if (last_success_) {
        due = std::max(
            due, *last_success_ + (signed_in ? timings_.signed_in_interval : timings_.anonymous_interval));
    }
    return std::max(due, retry_at_.value_or(due));
}

UploadQueue::Batch UploadQueue::take_batch() {
    if (dropped_ > 0) {
        // The notice must go in before the events are counted below, so that it belongs to the
        // flight and is removed or retried with it.
        events_.push_front(
            dropped_notice(std::exchange(dropped_, 0), events_.empty() ? 0 : events_.front().time_ms));
    }
    in_flight_ = InFlight{.events = events_.size(),
                          .log = std::exchange(pending_log_, std::nullopt),
                          .session = std::exchange(pending_session_, std::nullopt)};
    return {
        .events = {events_.begin(), events_.end()}, .log = in_flight_->log, .session = in_flight_->session};
}

UploadQueue::Batch UploadQueue::take_for_exit() {
    // What is in flight may still arrive, so it is dropped and not handed out a second time.
    if (in_flight_) drop_flight();
    return take_batch();
}

void UploadQueue::sent(const Sent& sent, Time now) {
    if (!in_flight_) return;
    end_flight(sent);
    // Worked out after the flight has ended, so that only what is left counts. The remainder then
    // begins a new batch delay from now.
    urgent_ = is_urgent();
    if (since_) since_ = now;
    last_success_ = now;
    retry_at_.reset();
    backoff_.reset();
}

void UploadQueue::failed(const api::ApiError& error, Time now) {
    if (!in_flight_) return;
    // A refused batch would be refused again, so it is discarded whole. After other failures
    // everything goes back to waiting, and only the time of the next try moves.
    if (!upload_failure_retryable(error)) return drop_flight();
    end_flight({});
    retry_at_ = now + next_retry_wait(backoff_, error);
}

void UploadQueue::clear() {
    // The service's limits on how often it is sent to still hold.
    UploadQueue empty(timings_);
    empty.last_error_log_ = last_error_log_;
    empty.last_success_ = last_success_;
    *this = std::move(empty);
}

std::deque<DiagnosticEvent>::iterator UploadQueue::first_waiting() {
    return events_.begin() + static_cast<std::ptrdiff_t>(in_flight_ ? in_flight_->events : 0);
}

bool UploadQueue::has_waiting() const {
    return !events_.empty() || pending_log_ || pending_session_ || dropped_ > 0;
}

// A failing start may not live through the batch delay, and somebody who asked for the log is waiting.
// Only a success settles that: after a refusal, or once the start-up event has made room for newer ones,
// whoever it was for still waits.
bool UploadQueue::is_urgent() const {
    return (pending_log_ && pending_log_->reason != LogReason::error) ||
           std::ranges::any_of(events_, &DiagnosticEvent::startup);
}

void UploadQueue::note_waiting(Time now) {
    if (!since_) since_ = now;
}

void UploadQueue::ask_for_error_log(const DiagnosticEvent& error, Time now) {
    if (last_error_log_ && now - *last_error_log_ < timings_.error_log_interval) return;
    // The interval starts only if the request was kept. When a stronger one is already pending, a
    // later error may ask again.
    if (keep_log_request({.reason = LogReason::error, .at_ms = error.time_ms})) last_error_log_ = now;
}

bool UploadQueue::keep_log_request(LogRequest request) {
    // Equal reasons replace each other: a second error log takes the place of the first, but
    // neither displaces a requested one.
    if (pending_log_ && reason_priority(pending_log_->reason) > reason_priority(request.reason)) return false;
    pending_log_ = std::move(request);
    return true;
}

// Needs a flight, and ends it before anything else changes. With five events in flight, two added
// since and three sent, the first three are erased and four wait.
void UploadQueue::end_flight(const Sent& sent) {
    const InFlight flight = *std::exchange(in_flight_, std::nullopt);
    events_.erase(events_.begin(),
                  events_.begin() + static_cast<std::ptrdiff_t>(std::min(sent.events, flight.events)));
    // An unsent log request has to pass the priority check again, since a stronger one may have
    // come in meanwhile. An unsent session start gives way to a newer one.
    if (flight.log && !sent.log) keep_log_request(*flight.log);
    if (!sent.session && !pending_session_) pending_session_ = flight.session;
    // With nothing left, the clock stops, and the next arrival starts a fresh batch delay.
    if (!has_waiting()) since_.reset();
}

void UploadQueue::drop_flight() {
    // Claims that everything was carried, so nothing returns to the queue. Callers make sure that
    // there is a flight.
    end_flight({.events = in_flight_->events, .log = true, .session = true});
}

}  // namespace halvorune::desktop::services
