#include "stage/model/private_file.h"

#include <QDir>
#include <QSaveFile>

namespace halvorune::stage {

bool write_private_file(const QString& folder, const QString& name, const QByteArray& bytes) {
    QSaveFile file(QDir(folder).filePath(name));
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && file.write(bytes) == bytes.size() &&
           file.commit();
}

}  // namespace halvorune::stage
