// Diagnostic events and log excerpts, and the body of `submit_diagnostics` that carries as many of them as
// the service takes at once. Callable from any thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "desktop/api/client_context.h"
#include "desktop/core/log_line.h"

namespace halvorune::desktop::api {

struct DiagnosticEvent {
    LogLevel level = LogLevel::error;  // Warning or error.
    std::int64_t time_ms = 0;          // Since the Unix epoch.
    QString component;
    QString message;
    QString code;
    bool startup = false;                              // It belongs to a failed start.
    std::vector<std::pair<QString, QString>> details;  // Key and value.

    bool operator==(const DiagnosticEvent&) const = default;
};

enum class LogReason : std::uint8_t { error = 0, crash = 1, requested = 2 };

QString reason_name(LogReason reason);

struct DiagnosticsUpload {
    struct Log {
        LogReason reason = LogReason::error;
        QString related_crash_report_id;
        std::vector<LogLine> lines;  // Oldest first.
    };
    struct SessionStart {
        std::int64_t started_at_ms = 0;
    };

    QString device_id;
    ReportContext context;
    std::vector<DiagnosticEvent> events;  // Oldest first.
    std::optional<Log> log;
    std::optional<SessionStart> session;
};

struct LogUploadLimits {
    qsizetype bytes = 0;
    std::size_t events = 0;
    std::size_t lines = 0;
};

constexpr LogUploadLimits log_upload_limits(bool signed_in) {
    return signed_in ? LogUploadLimits{.bytes = 1024 * 1024, .events = 100, .lines = 10'000}
                     : LogUploadLimits{.bytes = 64 * 1024, .events = 20, .lines = 500};
}

// A request body, and how much of the upload it carries.
struct LogUpload {
    QJsonObject body;        // Empty when it would carry nothing.
    std::size_t events = 0;  // The oldest ones.
    bool log = false;
    std::size_t lines_dropped = 0;  // The oldest ones, and any too long for a body.
    bool session = false;
};

// Leaves out or cuts whatever the service would refuse the whole upload for.
QJsonObject event_body(const DiagnosticEvent& event);

// Events come first; the log gets the room that they leave.
LogUpload log_upload(const DiagnosticsUpload& upload, bool signed_in);

}  // namespace halvorune::desktop::api
