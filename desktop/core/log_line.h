// One logged message, and its form in the log file.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace halvorune::desktop {

enum class LogLevel : std::uint8_t { debug, info, warning, error };

struct LogLine {
    std::int64_t time_ms = 0;  // Since the Unix epoch.
    LogLevel level = LogLevel::info;
    QString category;  // As category_name gives it.
    QString message;   // Already redacted.

    bool operator==(const LogLine&) const = default;
};

LogLevel level_of(QtMsgType type);
QString level_name(LogLevel level);
std::optional<LogLevel> parse_level(QStringView name);

// A Qt category's name as one lower-case word; "app" for messages without a category.
QString category_name(const char* category);

// 2025-03-01T09:30:05.042Z
QString utc_time_text(std::int64_t time_ms);

// Line breaks and other control characters as escapes, so that a message stays one line of the file and
// can't move a terminal's cursor.
QString escape_controls(QStringView text);

QByteArray format_log_line(const LogLine& line);

// The newest `most` lines of a log file that lie in the window (both ends included), oldest first.
std::vector<LogLine> parse_log_lines(const QByteArray& file, std::int64_t from_ms, std::int64_t to_ms,
                                     std::size_t most);

}  // namespace halvorune::desktop
