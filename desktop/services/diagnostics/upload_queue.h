// What waits to be uploaded as diagnostics, and when the next upload is due. Only rules: it has no clock,
// timer or lock, and one batch at a time is in flight.
#pragma once

#include <chrono>
#include <deque>

#include "desktop/api/api_error.h"
#include "desktop/api/diagnostics_upload.h"
#include "desktop/core/timing.h"

namespace halvorune::desktop::services {

struct DiagnosticsTimings {
    using Duration = std::chrono::milliseconds;

    Duration batch_delay = std::chrono::seconds(2);          // The first item waits this long for others.
    Duration anonymous_interval = std::chrono::seconds(60);  // From one accepted upload to the next.
    Duration signed_in_interval = std::chrono::seconds(10);
    Duration first_retry = std::chrono::seconds(5);
    Duration longest_retry = std::chrono::minutes(10);
    std::size_t max_queued = 200;                    // Events, not counting those in flight.
    Duration log_before = std::chrono::minutes(10);  // How far a log excerpt reaches back.
    Duration log_after_error = std::chrono::seconds(5);
    Duration error_log_interval = std::chrono::minutes(5);  // Errors bring the log along at most this often.
    bool automated = false;                                 // Nothing is sent, whatever the setting says.
};

struct LogRequest {
    api::LogReason reason = api::LogReason::error;
    QString related_crash_report_id;
    std::int64_t at_ms = 0;  // Since the Unix epoch.
};

class UploadQueue {
public:
    using Time = std::chrono::steady_clock::time_point;
    using SessionStart = api::DiagnosticsUpload::SessionStart;

    struct Batch {
        std::vector<api::DiagnosticEvent> events;
        std::optional<LogRequest> log;
        std::optional<SessionStart> session;
    };

    // How much of a batch an upload disposed of. The rest goes with the next.
    struct Sent {
        std::size_t events = 0;  // The oldest ones.
        bool log = false;
        bool session = false;
    };

    explicit UploadQueue(const DiagnosticsTimings& timings);

    // The repeat of an event that is still waiting only raises that one's count.
    void add(api::DiagnosticEvent event, Time now);
    void request_log(LogRequest request, Time now);
    void begin_session(SessionStart start, Time now);

    // Nothing while a batch is in flight or nothing waits.
    std::optional<Time> due_at(bool signed_in) const;

    Batch take_batch();
    // Gives up the batch in flight first.
    Batch take_for_exit();
    void sent(const Sent& sent, Time now);
    void failed(const api::ApiError& error, Time now);

    void clear();
    bool is_empty() const { return !in_flight_ && !has_waiting(); }

private:
    struct InFlight {
        std::size_t events = 0;  // At the front of `events_`.
        std::optional<LogRequest> log;
        std::optional<SessionStart> session;
    };

    std::deque<api::DiagnosticEvent>::iterator first_waiting();
    bool has_waiting() const;
    bool is_urgent() const;
    void note_waiting(Time now);
    void ask_for_error_log(const api::DiagnosticEvent& error, Time now);
    bool keep_log_request(LogRequest request);
    void end_flight(const Sent& sent);
    void drop_flight();

    DiagnosticsTimings timings_;

    std::deque<api::DiagnosticEvent> events_;  // Oldest first.
    std::uint64_t dropped_ = 0;                // For want of room, and not yet reported.
    std::optional<LogRequest> pending_log_;
    std::optional<SessionStart> pending_session_;
    std::optional<InFlight> in_flight_;

    std::optional<Time> since_;  // The batch delay counts from here.
    bool urgent_ = false;        // The next upload doesn't wait for the batch delay.
    std::optional<Time> last_error_log_;
    std::optional<Time> last_success_;
    std::optional<Time> retry_at_;
    Backoff backoff_;
};

}  // namespace halvorune::desktop::services
