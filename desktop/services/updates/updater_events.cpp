#include "desktop/services/updates/updater_events.h"

#include <QDir>

#include <algorithm>

#include "desktop/core/redact.h"

namespace halvorune::desktop::updates {

QString scrub_message(QString text) {
    for (const QString& home : {QDir::homePath(), QDir::toNativeSeparators(QDir::homePath())}) {
        if (home.size() > 1) text.replace(home, "~", Qt::CaseInsensitive);
    }
    return redact(text);
}

void keep_newest_events(Events& events) {
    constexpr std::ptrdiff_t most = api::log_upload_limits(/*signed_in=*/false).events;
    std::ranges::stable_sort(events, {}, &api::DiagnosticEvent::time_ms);
    if (std::ssize(events) > most) events.erase(events.begin(), events.end() - most);
}

}  // namespace halvorune::desktop::updates
