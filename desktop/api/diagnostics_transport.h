// How diagnostics and crash reports reach the service, whether or not anybody is signed in. Each call is one
// request: retrying is the caller's business. UI thread only.
#pragma once

#include <QFuture>

#include "desktop/api/api_error.h"
#include "desktop/api/crash_report.h"

namespace halvorune::desktop::api {

class DiagnosticsTransport {
public:
    virtual ~DiagnosticsTransport() = default;

    virtual QFuture<ApiResult> submit_diagnostics(bool signed_in, const QJsonObject& body) = 0;

    // The answer names the target of `upload`.
    virtual QFuture<ApiResult> create_crash_report(bool signed_in, const QJsonObject& body) = 0;
    virtual QFuture<ApiResult> upload(const CrashDumpUpload& target, const QByteArray& dump) = 0;
};

}  // namespace halvorune::desktop::api
