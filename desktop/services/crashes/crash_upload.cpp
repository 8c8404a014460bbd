#include "desktop/services/crashes/crash_upload.h"

#include "desktop/api/futures.h"
#include "desktop/core/log_categories.h"
#include "desktop/services/diagnostics/upload_retry.h"

namespace halvorune::desktop::services {
namespace {

using api::ApiError;
using api::ApiResult;
namespace http_status = api::http_status;

// To the storage, "forbidden" means that the upload target has expired; the next try gets a new one.
ApiError judge_dump_failure(const ApiError& error) {
    const bool may_pass = api::is_retryable(api::RetryKind::no_answer_or_server_error, error) ||
                          error.status == http_status::forbidden ||
                          error.status == http_status::request_timeout;
    return may_pass ? ApiError{.status = http_status::unavailable, .code = "upload_failed"} : error;
}

}  // namespace

CrashUpload::CrashUpload(api::DiagnosticsTransport& transport, const Diagnostics& diagnostics,
                         const CrashReportsPolicy& policy, PendingCrash crash, ReadCrash content)
    : transport_(transport),
      diagnostics_(diagnostics),
      crash_(std::move(crash)),
      content_(std::move(content)),
      most_attempts_(policy.attempts_per_run),
      backoff_(policy.first_retry, policy.longest_retry) {
    connect_single_shot(retry_timer_, this, &CrashUpload::proceed);
}

void CrashUpload::proceed() {
    ++attempts_;
    crash_.sent_as.isEmpty() ? announce() : send_log();
}

void CrashUpload::announce() {
    const bool signed_in = diagnostics_.signed_in();
    const QJsonObject body = api::crash_body(diagnostics_.device_id(), context(), crash_.crashed_at,
                                             content_.dump.size(), signed_in);
    api::while_alive(this, transport_.create_crash_report(signed_in, body), [this](const ApiResult& result) {
        if (result.error) return on_failed(*result.error);
        const auto target = api::parse_crash_dump_upload(result.value);
        target ? put_dump(*target) : on_failed(api::bad_response(result, "CrashDumpUpload"));
    });
}

void CrashUpload::put_dump(const api::CrashDumpUpload& target) {
    api::while_alive(this, transport_.upload(target, content_.dump),
                     [this, id = target.crash_report_id](const ApiResult& result) {
                         if (result.error) return on_failed(judge_dump_failure(*result.error));
                         qCInfo(log_diagnostics, "crash dump sent as %s", qUtf8Printable(id));
                         crash_.sent_as = id;
                         emit dump_sent(id);
                         proceed();
                     });
}

void CrashUpload::send_log() {
    const bool signed_in = diagnostics_.signed_in();
    const api::DiagnosticsUpload upload{.device_id = diagnostics_.device_id(),
                                        .context = context(),
                                        .log = {{api::LogReason::crash, crash_.sent_as, content_.lines}}};
    const QJsonObject body = api::log_upload(upload, signed_in).body;
    if (body.isEmpty()) return emit finished();

    api::while_alive(this, transport_.submit_diagnostics(signed_in, body), [this](const ApiResult& result) {
        if (result.error && upload_failure_retryable(*result.error)) return on_failed(*result.error);
        emit finished();
    });
}

void CrashUpload::on_failed(const ApiError& error) {
    const QByteArray code = error.code.toUtf8();
    if (!upload_failure_retryable(error)) {
        qCInfo(log_diagnostics, "crash report refused: %s (%d); removed", code.constData(), error.status);
        emit finished();
    } else if (attempts_ >= most_attempts_) {
        qCInfo(log_diagnostics, "crash report failed %d times (%s); the next run tries again", attempts_,
               code.constData());
        emit postponed();
    } else {
        const std::chrono::milliseconds wait = next_retry_wait(backoff_, error);
        qCInfo(log_diagnostics, "crash report failed: %s (%d); trying again in %lld ms", code.constData(),
               error.status, qint64{wait.count()});
        start_timer(retry_timer_, wait);
    }
}

}  // namespace halvorune::desktop::services
