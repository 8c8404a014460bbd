// Reads the small JSON files of the configuration and the profile. Callable from any thread.
#pragma once

#include <QJsonObject>
#include <QString>

#include "base/result.h"

namespace halvorune::desktop {

// The object that the file holds, or a message for whoever wrote the file.
Result<QJsonObject, QString> read_json_object_file(const QString& path);

}  // namespace halvorune::desktop
