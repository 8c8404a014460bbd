#include "desktop/api/diagnostics_upload.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

#include "desktop/api/formats.h"

namespace halvorune::desktop::api {
namespace {

constexpr int most_message_characters = 2000;
constexpr int most_details = 20;
constexpr int most_detail_characters = 500;

bool is_event_code(const QString& text) {
    static const QRegularExpression code(QRegularExpression::anchoredPattern("[A-Za-z0-9_.:-]{1,64}"));
    return code.match(text).hasMatch();
}

bool is_detail_key(const QString& text) {
    static const QRegularExpression key(QRegularExpression::anchoredPattern("[a-z0-9][a-z0-9_.-]{0,63}"));
    return key.match(text).hasMatch();
}

QJsonObject details_body(const DiagnosticEvent& event) {
    QJsonObject details;
    for (const auto& [key, value] : event.details) {
        if (details.size() == most_details) break;
        if (is_detail_key(key) && !value.isEmpty()) details[key] = cut_text(value, most_detail_characters);
    }
    return details;
}

QJsonObject line_body(const LogLine& line) {
    return {{"at", utc_time_text(line.time_ms)},
            {"level", level_name(line.level)},
            {"category", line.category},
            {"message", line.message}};
}

QJsonObject log_body(const DiagnosticsUpload::Log& log, const QJsonArray& lines) {
    QJsonObject body{{"reason", reason_name(log.reason)}, {"lines", lines}};
    if (!log.related_crash_report_id.isEmpty()) body["related_crash_report_id"] = log.related_crash_report_id;
    return body;
}

// The bytes that are left below the limit once `body` has the member `key`, its array still empty.
qsizetype room_with(QJsonObject body, const char* key, const QJsonValue& empty_member, qsizetype limit) {
    body[key] = empty_member;
    return limit - compact_json(body).size();
}

// The bodies of the leading items that fit in `room` bytes of a JSON array. Each is measured once, so that
// ten thousand lines don't cost ten thousand serialisations of the whole. One above `largest` is passed over.
template <typename Iterator, typename ToBody>
QList<QJsonObject> take_fitting(Iterator item, Iterator end, std::size_t most, qsizetype room, ToBody to_body,
                                qsizetype largest = std::numeric_limits<qsizetype>::max()) {
    QList<QJsonObject> taken;
    for (; item != end && std::cmp_less(taken.size(), most); ++item) {
        QJsonObject body = to_body(*item);
        const qsizetype size = compact_json(body).size();
        if (size > largest) continue;
        const qsizetype comma = taken.isEmpty() ? 0 : 1;
        room -= size + comma;
        if (room < 0) break;
        taken.append(std::move(body));
    }
    return taken;
}

template <typename Iterator>
QJsonArray to_array(Iterator begin, Iterator end) {
    QJsonArray array;
    std::copy(begin, end, std::back_inserter(array));
    return array;
}

void add_events(LogUpload& out, const std::vector<DiagnosticEvent>& events, const LogUploadLimits& limits) {
    const qsizetype room = room_with(out.body, "events", QJsonArray(), limits.bytes);
    const auto taken = take_fitting(events.begin(), events.end(), limits.events, room, event_body);
    out.events = taken.size();
    if (out.events > 0) out.body["events"] = to_array(taken.begin(), taken.end());
}

void add_log(LogUpload& out, const DiagnosticsUpload::Log& log, const LogUploadLimits& limits) {
    const qsizetype room = room_with(out.body, "log", log_body(log, {}), limits.bytes);
    // A line that no body could hold must not keep back all those before it.
    QJsonObject without_events = out.body;
    without_events.remove("events");
    const qsizetype largest = room_with(without_events, "log", log_body(log, {}), limits.bytes);
    const auto newest_first =
        take_fitting(log.lines.rbegin(), log.lines.rend(), limits.lines, room, line_body, largest);
    out.log = !newest_first.isEmpty();
    out.lines_dropped = log.lines.size() - newest_first.size();
    if (out.log) out.body["log"] = log_body(log, to_array(newest_first.rbegin(), newest_first.rend()));
}

}  // namespace

QString reason_name(LogReason reason) {
    switch (reason) {
        case LogReason::error: return "error";
        case LogReason::crash: return "crash";
        case LogReason::requested: break;
    }
    return "requested";
}

QJsonObject event_body(const DiagnosticEvent& event) {
    QJsonObject body{{"level", event.level == LogLevel::warning ? "warning" : "error"},
                     {"occurred_at", utc_time_text(event.time_ms)},
                     {"component", event.component},
                     {"message", event.message.isEmpty() ? "(no message)"
                                                         : cut_text(event.message, most_message_characters)}};
    if (is_event_code(event.code)) body["code"] = event.code;
    if (event.startup) body["startup"] = true;
    if (const QJsonObject details = details_body(event); !details.isEmpty()) body["details"] = details;
    return body;
}

LogUpload log_upload(const DiagnosticsUpload& upload, bool signed_in) {
    const LogUploadLimits limits = log_upload_limits(signed_in);
    LogUpload out{.body = report_origin(upload.device_id, upload.context, signed_in),
                  .session = upload.session.has_value()};
    if (upload.session) {
        out.body["session"] = QJsonObject{{"started_at", utc_time_text(upload.session->started_at_ms)}};
    }
    add_events(out, upload.events, limits);
    if (upload.log) add_log(out, *upload.log, limits);
    if (out.events == 0 && !out.log && !out.session) out.body = {};
    return out;
}

}  // namespace halvorune::desktop::api
