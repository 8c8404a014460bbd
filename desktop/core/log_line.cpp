#include "desktop/core/log_line.h"

#include <QDateTime>

#include <algorithm>

namespace halvorune::desktop {
namespace {

constexpr qsizetype longest_category = 64;

bool is_word_character(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// The record that this physical line begins, if it begins one.
std::optional<LogLine> parse_record_start(const QString& text) {
    if (text.count(u' ') < 3) return std::nullopt;
    const auto level = parse_level(text.section(u' ', 1, 1));
    if (!level) return std::nullopt;
    const auto time = QDateTime::fromString(text.section(u' ', 0, 0), Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    return LogLine{.time_ms = time.toMSecsSinceEpoch(),
                   .level = *level,
                   .category = text.section(u' ', 2, 2),
                   .message = text.section(u' ', 3)};
}

}  // namespace

LogLevel level_of(QtMsgType type) {
    switch (type) {
        case QtDebugMsg: return LogLevel::debug;
        case QtWarningMsg: return LogLevel::warning;
        case QtCriticalMsg:
        case QtFatalMsg: return LogLevel::error;
        default: return LogLevel::info;
    }
}

QString level_name(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::warning: return "warning";
        case LogLevel::error: return "error";
        default: return "info";
    }
}

std::optional<LogLevel> parse_level(QStringView name) {
    for (const auto level : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error}) {
        if (level_name(level) == name) return level;
    }
    return std::nullopt;
}

QString category_name(const char* category) {
    QString name = QString::fromUtf8(category);
    if (name.isEmpty() || name == u"default") return "app";
    name = name.toLower().left(longest_category);
    for (QChar& c : name) {
        if (!is_word_character(c) && c != u'.' && c != u'-') c = u'_';
    }
    if (!is_word_character(name[0])) name[0] = u'x';
    return name;
}

QString utc_time_text(std::int64_t time_ms) {
    return QDateTime::fromMSecsSinceEpoch(time_ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString escape_controls(QStringView text) {
    // The explicit direction marks, embeddings, overrides and isolates would reorder the rest of a line.
    const auto is_control = [](QChar c) {
        return c < u' ' || (c >= u'\x7f' && c <= u'\x9f') || c == u'\u2028' || c == u'\u2029' ||
               c == u'\u061c' || c == u'\u200e' || c == u'\u200f' || (c >= u'\u202a' && c <= u'\u202e') ||
               (c >= u'\u2066' && c <= u'\u2069');
    };
    if (std::ranges::none_of(text, is_control)) return text.toString();
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!is_control(c)) {
            escaped += c;
        } else if (c == u'\n') {
            escaped += u"\\n";
        } else if (c == u'\r') {
            escaped += u"\\r";
        } else if (c == u'\t') {
            escaped += u"\\t";
        } else if (c.unicode() > 0xff) {
            escaped += QString("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        } else {
            escaped += QString("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        }
    }
    return escaped;
}

QByteArray format_log_line(const LogLine& line) {
    return QString("%1 %2 %3 %4\n")
        .arg(utc_time_text(line.time_ms), level_name(line.level), line.category, line.message)
        .toUtf8();
}

std::vector<LogLine> parse_log_lines(const QByteArray& file, std::int64_t from_ms, std::int64_t to_ms,
                                     std::size_t most) {
    std::vector<LogLine> lines;
    for (QString& text : QString::fromUtf8(file).split(u'\n')) {
        if (text.endsWith(u'\r')) text.chop(1);
        if (auto line = parse_record_start(text)) {
            lines.push_back(std::move(*line));
        } else if (!lines.empty() && !text.isEmpty()) {
            lines.back().message += u'\n' + text;
        }
    }
    std::erase_if(lines, [&](const LogLine& line) { return line.time_ms < from_ms || line.time_ms > to_ms; });
    if (lines.size() > most) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(most));
    return lines;
}

}  // namespace halvorune::desktop
