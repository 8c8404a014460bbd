#include "desktop/api/crash_report.h"

#include "desktop/api/formats.h"
#include "desktop/core/log_line.h"

namespace halvorune::desktop::api {

QJsonObject crash_body(const QString& device_id, const ReportContext& context, std::int64_t crashed_at_ms,
                       std::int64_t dump_bytes, bool signed_in) {
    QJsonObject body = report_origin(device_id, context, signed_in);
    body["crashed_at"] = utc_time_text(crashed_at_ms);
    body["dump_bytes"] = qint64{dump_bytes};
    return body;
}

std::optional<CrashDumpUpload> parse_crash_dump_upload(const QJsonValue& answer) {
    const QString id = answer["crash_report_id"].toString();
    const QJsonValue upload = answer["upload"];
    const QUrl url(upload["url"].toString());
    const bool is_web_address = (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
    if (!check_id(id, "CRS") || !url.isValid() || !is_web_address) return std::nullopt;

    CrashDumpUpload::Target target{.url = url, .method = upload["method"].toString("PUT").toUtf8()};
    const QJsonObject headers = upload["headers"].toObject();
    for (auto header = headers.begin(); header != headers.end(); ++header) {
        target.headers.emplace_back(header.key().toUtf8(), header.value().toString().toUtf8());
    }
    return CrashDumpUpload{.crash_report_id = id, .upload = std::move(target)};
}

}  // namespace halvorune::desktop::api
