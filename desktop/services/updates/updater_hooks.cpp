#include "desktop/services/updates/updater_hooks.h"

#include <QDateTime>

#include "platform/velopack.h"

namespace halvorune::desktop::updates {
namespace {

bool is_not_installed_message(const QString& message) {
    return message.contains("NotInstalled(") ||
           message.contains("not properly installed", Qt::CaseInsensitive);
}

void velopack_log_hook(void* sink, const char* level, const char* message) {
    if (sink && level && message) static_cast<UpdaterHookSink*>(sink)->record(level, message);
}

}  // namespace

void UpdaterHookSink::record(const QString& level, const QString& message) {
    if (level.compare(u"error", Qt::CaseInsensitive) != 0 || is_not_installed_message(message)) return;
    const std::scoped_lock lock(mutex_);
    if (closed_) return;
    events_.push_back({.time_ms = QDateTime::currentMSecsSinceEpoch(),
                       .component = "velopack.hook",
                       .message = message,
                       .code = "startup_hook_failed"});
    keep_newest_events(events_);
}

Events UpdaterHookSink::take_hook_events() {
    const std::scoped_lock lock(mutex_);
    closed_ = true;
    for (api::DiagnosticEvent& event : events_) event.message = scrub_message(event.message);
    return std::exchange(events_, {});
}

UpdaterHookSink& run_updater_hooks(bool plain_start) {
    static auto* const sink = new UpdaterHookSink;
    try {
        vpkc_set_logger(velopack_log_hook, sink);
        vpkc_app_set_auto_apply_on_startup(plain_start);
        vpkc_app_run(nullptr);
    } catch (const std::exception& error) {
        sink->record("error", error.what());
    }
    return *sink;
}

}  // namespace halvorune::desktop::updates
