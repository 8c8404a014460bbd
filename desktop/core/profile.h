// The profile directory: where each file lies in it, and the keys of its settings file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

#include "base/result.h"
#include "platform/files.h"

namespace halvorune::desktop {

// Creates the directory, for its owner only, unless it exists.
bool create_profile(const QString& profile);

QString settings_file(const QString& profile);  // Empty when there is no profile.
QString device_file_path(const QString& profile);
QString default_log_path(const QString& profile);
QString crash_database_dir(const QString& profile);
QString crash_context_path(const QString& profile);
QString unsent_diagnostics_dir(const QString& profile);

// Empty when the file can't be read.
QByteArray read_file(const QString& path);

// A file that the program reads from its profile or its configuration is a regular file of a known bound: a
// pipe or a device could block the reader or never end, and a larger file is damaged. Each gives why not,
// as "not a regular file" or "larger than N bytes", and otherwise nothing; nothing too where there is no
// file.
std::optional<QString> unfit_file(const QString& path, qint64 most_bytes);
// The whole file, or why it can't be read.
Result<QByteArray, QString> read_bounded_file(const QString& path, qint64 most_bytes);

// Far above what the program writes there.
inline constexpr qint64 most_settings_bytes = 1 << 20;

// Replaces the file in one step, so that a reader or a crash never meets half of it. Windows refuses the
// step while a reader holds the old file, so it is tried again for a while.
bool save_file(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// The same, for a writer that must not wait long on a reader: it gives up after `patience`.
bool save_file_within(std::chrono::milliseconds patience, const QString& path, const QByteArray& bytes);
// The same, for a file that only its owner may read, where the file system has permissions.
bool save_owner_only_file(const QString& path, const QByteArray& bytes);

// With no settings file, every key has its default and nothing is written; so too, after a warning, with a
// file that `unfit_file` refuses.
QVariant read_setting(const QString& settings_path, const char* key, const QVariant& otherwise = {});
void write_setting(const QString& settings_path, const char* key, const QVariant& value);
// In one write of the file.
void write_settings(const QString& settings_path,
                    std::initializer_list<std::pair<const char*, QVariant>> values);

namespace setting {
inline constexpr char diagnostics_send[] = "diagnostics/send";
inline constexpr char whats_new_shown[] = "updates/whats_new_shown";
inline constexpr char organisation[] = "shell/organisation";
inline constexpr char stream_channel_id[] = "stream/channel_id";
inline constexpr char stream_source[] = "stream/source";
inline constexpr char stream_source_name[] = "stream/source_name";
inline constexpr char watch_auto_add[] = "watch/auto_add";
inline constexpr char watch_auto_remove[] = "watch/auto_remove";
inline constexpr char watch_panel_open[] = "watch/panel_open";
inline constexpr char watch_show_latency[] = "watch/show_latency";
}  // namespace setting

}  // namespace halvorune::desktop
