/*
 * Turns the crash database's reports into a list of pending crashes and loads the files of one
 * crash by its id. The ids that pending() hands out are report UUIDs as text, which read() and
 * forget() parse back before they ask the database. What was sent is noted outside the database,
 * in one marker file to an id: mark() writes it, pending() reads it into sent_as and forget()
 * removes it.
 */
#include "desktop/services/crashes/crashpad_store.h"

#include <QDir>

#include <algorithm>

#include "desktop/core/profile.h"

namespace halvorune::desktop::crash {
namespace {

using Database = crashpad::CrashReportDatabase;

std::optional<crashpad::UUID> parse_uuid(const QString& id) {
    crashpad::UUID uuid;
    return uuid.InitializeFromString(id.toStdString()) ? std::optional(uuid) : std::nullopt;
}

// The log keeps whatever name the launch configuration gave it, so it is the file that is not the context.
void read_attachments(const QDir& folder, CrashFiles& files) {
    const QString context_name = QFileInfo(crash_context_path({})).fileName();
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const bool is_context = file.fileName() == context_name;
        QByteArray& part = is_context ? files.context : files.log;
        // The first file in name order that yields bytes fills its part, and later ones of the
        // same kind are skipped. A file that gives no bytes leaves the part open for the next.
        if (!part.isEmpty()) continue;
        const qint64 most_bytes = is_context ? CrashFiles::most_context_bytes : CrashFiles::most_log_bytes;
        if (auto bytes = read_bounded_file(file.filePath(), most_bytes)) part = std::move(*bytes);
    }
}

}  // namespace

std::vector<PendingCrash> CrashpadStore::pending() {
    std::vector<Database::Report> reports;
    if (!open() || database_->GetPendingReports(&reports) != Database::kNoError) return {};

    std::vector<PendingCrash> crashes;
    for (const Database::Report& report : reports) {
        const QString id = QString::fromStdString(report.uuid.ToString());
        // The report's time is in seconds and crashed_at in milliseconds: 1,700,000,000 becomes
        // 1,700,000,000,000. Widening to 64 bits before the multiplication keeps the product from
        // overflowing.
        crashes.push_back({.id = id,
                           .crashed_at = std::int64_t{report.creation_time} * 1000,
                           .dump_bytes = QFileInfo(report.file_path).size(),
                           .sent_as = QString::fromLatin1(read_file(marker_path(id)).trimmed())});
    }
    std::ranges::sort(crashes, {}, &PendingCrash::crashed_at);
    return crashes;
}

std::optional<CrashFiles> CrashpadStore::read(const QString& id) {
    const auto uuid = parse_uuid(id);
    Database::Report report;
    if (!open() || !uuid || database_->LookUpCrashReport(*uuid, &report) != Database::kNoError)
        return std::nullopt;

    QFile dump(report.file_path);
    if (!dump.open(QIODevice::ReadOnly)) return std::nullopt;
    CrashFiles files{.dump = dump.readAll()};
    read_attachments(QDir(folder_ + "/attachments/" + id.toLower()), files);
    return files;
}

bool CrashpadStore::mark(const QString& id, const QString& sent_as) {
    const QString marker = marker_path(id);
    return QDir().mkpath(QFileInfo(marker).path()) && save_file(marker, sent_as.toLatin1());
}

bool CrashpadStore::forget(const QString& id) {
    const auto uuid = parse_uuid(id);
    if (!open() || !uuid) return false;
    const auto status = database_->DeleteReport(*uuid);
    QFile::remove(marker_path(id));
    // A report that is already gone counts as forgotten, so repeating the call still succeeds.
    return status == Database::kNoError || status == Database::kReportNotFound;
}

bool CrashpadStore::open() {
    const QFileInfo folder(folder_);
    // While the folder is missing database_ stays null, so each later call looks again. Once
    // opened, the database is kept.
    if (!database_ && folder.isDir()) database_ = Database::Initialize(folder.filesystemAbsoluteFilePath());
    return database_ != nullptr;
}

}  // namespace halvorune::desktop::crash
