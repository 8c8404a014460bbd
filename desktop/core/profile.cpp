#include "desktop/core/profile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QSettings>

#include <mutex>

#include "desktop/core/log_categories.h"
#include "platform/files.h"

namespace halvorune::desktop {
namespace {

// The bytes reach the disk in a file of their own, which then takes the old one's place. That last move is
// not QSaveFile's: Windows refuses it while another program (a virus scanner, an indexer, a backup) holds the
// old file open, and a patient move waits for that to pass.
bool replace_file(const QString& path, const QByteArray& bytes, QString* error, bool owner_only,
                  std::chrono::milliseconds patience) {
    const QString fresh =
        QString("%1.%2.new").arg(path, QString::number(QRandomGenerator::global()->generate(), 16));
    QSaveFile file(fresh);
    const bool opened = file.open(QIODevice::WriteOnly);
    // A file system without permissions, such as a memory stick's, still takes the file.
    if (opened && owner_only) file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!opened || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    const DWORD moved = platform::move_patiently(fresh.toStdU16String(), path.toStdU16String(),
                                                 platform::Replace::yes, patience);
    if (moved == ERROR_SUCCESS) return true;
    QFile::remove(fresh);
    if (error) *error = QString("can't replace %1 (Windows error %2)").arg(path, QString::number(moved));
    return false;
}

}  // namespace

bool create_profile(const QString& profile) {
    const QFileInfo folder(profile);
    if (folder.isDir()) return true;
    return QDir().mkpath(folder.absolutePath()) &&
           QDir().mkdir(profile, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString settings_file(const QString& profile) {
    return profile.isEmpty() ? QString() : QDir(profile).filePath("settings.ini");
}

QString device_file_path(const QString& profile) {
    return QDir(profile).filePath("device.json");
}

QString default_log_path(const QString& profile) {
    return QDir(profile).filePath("logs/halvorune.log");
}

QString crash_database_dir(const QString& profile) {
    return QDir(profile).filePath("crashes");
}

QString crash_context_path(const QString& profile) {
    return QDir(crash_database_dir(profile)).filePath("crash-context.json");
}

QString unsent_diagnostics_dir(const QString& profile) {
    return QDir(profile).filePath("diagnostics");
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<QString> unfit_file(const QString& path, qint64 most_bytes) {
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    if (!info.isFile()) return "not a regular file";
    if (info.size() > most_bytes) return QString("larger than %1 bytes").arg(most_bytes);
    return std::nullopt;
}

Result<QByteArray, QString> read_bounded_file(const QString& path, qint64 most_bytes) {
    if (const auto unfit = unfit_file(path, most_bytes)) return Failure{*unfit};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Failure{file.errorString()};
    // Windows tells a pipe or a device from a file only once it is open.
    if (file.isSequential()) return Failure{QString("not a regular file")};
    QByteArray bytes = file.read(most_bytes + 1);  // It may have grown meanwhile.
    if (bytes.size() > most_bytes) return Failure{QString("larger than %1 bytes").arg(most_bytes)};
    return bytes;
}

bool save_file(const QString& path, const QByteArray& bytes, QString* error) {
    return replace_file(path, bytes, error, false, platform::move_patience);
}

bool save_file_within(std::chrono::milliseconds patience, const QString& path, const QByteArray& bytes) {
    return replace_file(path, bytes, nullptr, false, patience);
}

bool save_owner_only_file(const QString& path, const QByteArray& bytes) {
    return replace_file(path, bytes, nullptr, true, platform::move_patience);
}

namespace {

// QSettings reads the whole file, and blocks on a pipe.
bool is_usable_settings_file(const QString& settings_path) {
    if (settings_path.isEmpty()) return false;
    const std::optional<QString> unfit = unfit_file(settings_path, most_settings_bytes);
    if (!unfit) return true;

    static std::mutex mutex;
    static auto* const warned = new QSet<QString>;  // Never destroyed: any thread may get here.
    const std::scoped_lock lock(mutex);
    if (!warned->contains(settings_path)) {
        warned->insert(settings_path);
        qCWarning(log_app, "the settings file %s is damaged (%s): settings are neither read nor saved",
                  qUtf8Printable(settings_path), qUtf8Printable(*unfit));
    }
    return false;
}

}  // namespace

QVariant read_setting(const QString& settings_path, const char* key, const QVariant& otherwise) {
    return is_usable_settings_file(settings_path)
               ? QSettings(settings_path, QSettings::IniFormat).value(key, otherwise)
               : otherwise;
}

void write_setting(const QString& settings_path, const char* key, const QVariant& value) {
    write_settings(settings_path, {{key, value}});
}

void write_settings(const QString& settings_path,
                    std::initializer_list<std::pair<const char*, QVariant>> values) {
    if (!is_usable_settings_file(settings_path)) return;
    QSettings settings(settings_path, QSettings::IniFormat);
    for (const auto& [key, value] : values) settings.setValue(key, value);
}

}  // namespace halvorune::desktop
