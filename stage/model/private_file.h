// Writing what only this user may read: passwords, logs and dumps.
#pragma once

#include <QByteArray>
#include <QString>

namespace halvorune::stage {

// Makes the folder if need be; the file appears whole or not at all.
[[nodiscard]] bool write_private_file(const QString& folder, const QString& name, const QByteArray& bytes);

}  // namespace halvorune::stage
