// The request that announces a crash to the service, and the answer that says where its dump goes.
#pragma once

#include <QUrl>

#include <cstdint>
#include <utility>
#include <vector>

#include "desktop/api/client_context.h"

namespace halvorune::desktop::api {

// The body of `create_crash_report`.
QJsonObject crash_body(const QString& device_id, const ReportContext& context, std::int64_t crashed_at_ms,
                       std::int64_t dump_bytes, bool signed_in);

struct CrashDumpUpload {
    struct Target {
        QUrl url;
        QByteArray method;
        std::vector<std::pair<QByteArray, QByteArray>> headers;  // Name and value.
    };

    QString crash_report_id;
    Target upload;
};

// Nothing unless the answer has a crash report's id and an HTTP or HTTPS address.
std::optional<CrashDumpUpload> parse_crash_dump_upload(const QJsonValue& answer);

}  // namespace halvorune::desktop::api
