/*
 * Writes, lists and prunes the request bodies kept for a later run. The file name carries the time
 * of writing, and both the listing order and the age check rely on it, not on the file system's
 * dates. Writing prunes afterwards, so a new file counts towards the bound.
 */
#include "desktop/services/diagnostics/saved_events.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>

#include <chrono>

#include "base/build_info.h"
#include "desktop/api/formats.h"
#include "desktop/core/device_file.h"
#include "desktop/core/profile.h"

namespace halvorune::desktop::services {
namespace {

constexpr qsizetype most_files = 20;
// Converted to milliseconds, 604,800,000 of them, so that its count can be subtracted from a time
// since the epoch.
constexpr std::chrono::milliseconds oldest_age = std::chrono::days(7);

// Sorts by time; the random part keeps two processes apart.
QString new_file_name() {
    // The padding to 13 digits makes the order of names the order of times, which listing and
    // pruning depend on.
    return QString::asprintf("%013lld-%08x.json", QDateTime::currentMSecsSinceEpoch(),
                             QRandomGenerator::system()->generate());
}

qint64 written_at_ms(const QString& path) {
    // Takes the digits before the first dash: 1700000000000-0000002a.json gives 1700000000000. A
    // name without a number there gives 0 and so counts as very old.
    return QFileInfo(path).baseName().section('-', 0, 0).toLongLong();
}

}  // namespace

bool write_saved_events(const QString& folder, const QJsonObject& body, SavedPruning pruning) {
    if (!QDir().mkpath(folder) ||
        !save_file(QDir(folder).filePath(new_file_name()), api::compact_json(body))) {
        return false;
    }
    prune_saved_events(folder, pruning);
    return true;
}

bool save_early_events(const QString& profile, std::vector<api::DiagnosticEvent> events,
                       std::optional<api::DiagnosticsUpload::Log> log) {
    const api::DiagnosticsUpload upload{.device_id = load_device_identity(profile),
                                        .context = {.app = api::client_context(program_version)},
                                        .events = std::move(events),
                                        .log = std::move(log)};
    const QJsonObject body = api::log_upload(upload, /*signed_in=*/false).body;
    // When nothing fits into a body no file is written, and the caller gets false.
    return !body.isEmpty() && write_saved_events(unsent_diagnostics_dir(profile), body);
}

QStringList load_saved_events(const QString& folder) {
    QStringList paths;
    for (const QFileInfo& file : QDir(folder).entryInfoList({"*.json"}, QDir::Files, QDir::Name)) {
        paths.append(file.filePath());
    }
    return paths;
}

void prune_saved_events(const QString& folder, SavedPruning pruning) {
    const qint64 oldest_ms = QDateTime::currentMSecsSinceEpoch() - oldest_age.count();
    const bool is_bounded = pruning == SavedPruning::to_bound;
    QStringList paths = load_saved_events(folder);
    // The oldest file comes first, so the loop can stop at the first one worth keeping. Of 23
    // recent files, to_bound deletes three and by_age none.
    while (!paths.isEmpty() &&
           ((is_bounded && paths.size() > most_files) || written_at_ms(paths.first()) < oldest_ms)) {
        QFile::remove(paths.takeFirst());
    }
}

}  // namespace halvorune::desktop::services
