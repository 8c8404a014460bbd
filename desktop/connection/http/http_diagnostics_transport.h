// Diagnostics over HTTP: named operations for a member, the anonymous endpoints for anybody else. UI thread
// only.
#pragma once

#include <chrono>

#include "desktop/api/diagnostics_transport.h"
#include "desktop/connection/http/http_api_client.h"
#include "desktop/connection/http/http_client.h"

namespace halvorune::desktop::api {

class HttpDiagnosticsTransport final : public DiagnosticsTransport {
public:
    // The client must outlive the transport.
    explicit HttpDiagnosticsTransport(HttpApiClient& client) : client_(client) {}

    QFuture<ApiResult> submit_diagnostics(bool signed_in, const QJsonObject& body) override;
    QFuture<ApiResult> create_crash_report(bool signed_in, const QJsonObject& body) override;
    QFuture<ApiResult> upload(const CrashDumpUpload& target, const QByteArray& dump) override;

    // How long the upload of a dump of this size may take in all: it follows the size, where nothing
    // moving for a while ends an upload sooner.
    static std::chrono::milliseconds upload_deadline(qint64 dump_bytes);

private:
    HttpApiClient& client_;
    HttpClient storage_;  // Dumps go to another host, which gets none of the client's headers.
};

}  // namespace halvorune::desktop::api
