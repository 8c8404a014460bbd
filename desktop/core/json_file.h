// Reads and writes the small JSON files of the configuration and the profile. Callable from any thread.
#pragma once

#include <QJsonObject>
#include <QString>

#include "base/result.h"

namespace halvorune::desktop {

// The object that the file holds, or a message for whoever wrote the file. Only a regular file of at most
// `most_bytes` is read: a device or a pipe could block the reader or never end.
Result<QJsonObject, QString> read_json_object_file(const QString& path, qint64 most_bytes = 16 * 1024 * 1024);

enum class FileAccess { usual, owner_only };

// Makes the file's folder if need be, and replaces the file in one step.
bool write_json_file(const QString& path, const QJsonObject& json, FileAccess access = FileAccess::usual);

}  // namespace halvorune::desktop
