#include "desktop/services/updates/updater_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include "desktop/api/formats.h"
#include "desktop/core/json_file.h"
#include "desktop/core/profile.h"
#include "desktop/services/diagnostics/saved_events.h"

namespace halvorune::desktop::updates {
namespace {

constexpr qsizetype most_record_lines = 20;
constexpr qint64 most_scanned_bytes = 1 << 20;  // The newest of each file: the start waits for this.

// An entry's first line and those that continue it.
struct Entry {
    QString source;
    QString process;  // The source and the process number.
    QTime time;
    bool is_error = false;
    QStringList lines;
};

std::optional<Entry> parse_entry(const QString& line) {
    static const QRegularExpression pattern(
        R"(^\[(([\w-]+):\d+)\]\s+\[(\d\d:\d\d:\d\d)\]\s+\[\s*(ERROR|WARN|INFO|DEBUG|TRACE)\]\s?(.*)$)");
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) return std::nullopt;
    // The library's errors inside this process have come through its hook.
    const bool is_error = match.captured(4) == u"ERROR" && !match.captured(2).startsWith("lib-");
    return Entry{.source = match.captured(2),
                 .process = match.captured(1),
                 .time = QTime::fromString(match.captured(3), Qt::ISODate),
                 .is_error = is_error,
                 .lines = {match.captured(5)}};
}

// A line has no date; it was written in the day before the file last changed.
qint64 log_line_time(const QDateTime& modified, QTime time) {
    QDateTime moment = modified;
    moment.setTime(time);
    return (moment > modified ? moment.addDays(-1) : moment).toMSecsSinceEpoch();
}

struct Source {
    QString component;
    QString code;
};

Source updater_source(const QString& name) {
    if (name == u"setup") return {"velopack.setup", "installer_failed"};
    if (name == u"update") return {"velopack.update", "updater_failed"};
    if (name == u"stub") return {"velopack.launcher", "launcher_failed"};
    return {"velopack." + name, "velopack_failed"};
}

struct NewLines {
    QString text;
    qint64 end = 0;  // The offset after the last whole line.
};

std::optional<NewLines> read_new_lines(const QString& path, qint64 offset) {
    // Opening anything but a regular file could block for ever.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (offset < 0 || offset > file.size()) offset = 0;
    offset = std::max(offset, file.size() - most_scanned_bytes);

    file.seek(offset);
    QByteArray bytes = file.read(most_scanned_bytes);
    bytes.truncate(bytes.lastIndexOf('\n') + 1);
    return NewLines{.text = QString::fromUtf8(bytes), .end = offset + bytes.size()};
}

}  // namespace

QStringList updater_log_paths(const QString& application) {
    QString user_data = qEnvironmentVariable("LOCALAPPDATA");
    if (user_data.isEmpty())
        user_data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QDir folder(QDir(user_data).filePath("velopack"));
    return {folder.filePath(QString("velopack_%1.log").arg(application)), folder.filePath("velopack.log")};
}

Events scan_velopack_log(const QString& text, const QString& file_name, const QDateTime& modified,
                         const QString& application) {
    std::vector<Entry> entries;
    QSet<QString> our_processes;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        if (auto entry = parse_entry(line)) {
            entries.push_back(std::move(*entry));
        } else if (entries.empty()) {
            continue;
        } else if (entries.back().lines.size() < most_record_lines) {
            entries.back().lines.append(line);
        }
        if (line.contains(application, Qt::CaseInsensitive)) our_processes.insert(entries.back().process);
    }

    const bool is_our_file = file_name.contains(application, Qt::CaseInsensitive);
    Events events;
    for (const Entry& entry : entries) {
        if (!entry.is_error || !(is_our_file || our_processes.contains(entry.process))) continue;
        const Source source = updater_source(entry.source);
        events.push_back({.time_ms = log_line_time(modified, entry.time),
                          .component = source.component,
                          .message = scrub_message(entry.lines.join('\n')),
                          .code = source.code,
                          .details = {{"log", file_name}}});
    }
    return events;
}

Events scan_updater_logs(const QStringList& paths, const QString& state_path, const QString& application) {
    const auto saved = read_json_object_file(state_path);
    QJsonObject offsets = saved ? *saved : QJsonObject();
    Events events;
    for (const QString& path : paths) {
        const auto lines = read_new_lines(path, offsets.take(path).toInteger());
        if (!lines) continue;
        offsets[path] = lines->end;
        const QFileInfo file(path);
        const Events found =
            scan_velopack_log(lines->text, file.fileName(), file.lastModified(), application);
        events.insert(events.end(), found.begin(), found.end());
    }
    QDir().mkpath(QFileInfo(state_path).path());
    save_file(state_path, api::compact_json(offsets));
    keep_newest_events(events);
    return events;
}

void record_updater_failures(const QString& profile, Events hook_events, bool reporting) {
    const QString application = QCoreApplication::applicationName();
    const Events logged = scan_updater_logs(updater_log_paths(application),
                                            QDir(profile).filePath("velopack-log.json"), application);
    Events events = std::move(hook_events);
    events.insert(events.end(), logged.begin(), logged.end());
    if (reporting && !events.empty()) services::save_early_events(profile, std::move(events));
}

}  // namespace halvorune::desktop::updates
